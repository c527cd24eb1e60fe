// fwmake: builds a firmware file ("*.fw") for models 615 and 616 from a
// program image, with the trailer filled in and the records masked the way
// the devices' loader expects; on request a broken one for the tests.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "comm/firmware.h"

namespace {

// The sizes here are spelled out as literals, so a change to FIRMWARE_IMAGE_SIZE, to the past-end
// record or to DECOY_SIZE has to be carried into this text by hand.
const char USAGE[] =
    "usage: fwmake [options] PROGRAM OUTPUT\n"
    "Builds the firmware file OUTPUT for a model 615 or 616 device from PROGRAM,\n"
    "up to 61440 bytes placed at image position 0 (the rest reads 0xFF). The\n"
    "trailer words, the model word and the checksum are written over it.\n"
    "  --model N        615 or 616 (required)\n"
    "  --record-size N  data bytes per record, a multiple of 16 (default 256)\n"
    "  --shuffle SEED   write the records in an order shuffled by SEED\n"
    "  --skip-blank     leave out records whose image bytes are all 0xFF\n"
    "  --decoys         begin with an empty record at 128 and a junk record over\n"
    "                   the first 512 bytes, which the real records overwrite\n"
    "  --image PATH     also write the 61440-byte image the device should get\n"
    "  --break KIND     write a file the loader must refuse; KIND is one of\n"
    "                   wrong-model, no-trailer1, no-trailer2, no-trailer3,\n"
    "                   bad-checksum, past-end (a record ending at 61441),\n"
    "                   odd-length (a record of 8 bytes), no-end (no end record),\n"
    "                   truncated (the file stops inside a record)\n"
    "  --help           show this text\n";

// Fixed values of the first three trailer words; the loader only asks that
// none of them reads 0xFFFF.
const unsigned TRAILER_VALUES[3] = {0x0001, 0x0002, 0x0003};

// One stretch of the image as build_file collects it. The mask is added only in append_record, so
// the blank test can look for plain 0xFF bytes.
struct Record {
    unsigned position;
    std::vector<uint8_t> data;  // image bytes, unmasked
};

// Filled by parse_options. A model of 0 fails the check there, which is what makes --model
// mandatory.
struct Options {
    unsigned model = 0;
    unsigned record_size = 256;
    bool shuffle = false;
    unsigned long seed = 0;
    bool skip_blank = false;
    bool decoys = false;
    std::string image_path;
    std::string broken;
    std::string program_path;
    std::string output_path;
};

// Returns 1 so that a caller can print the message and hand back the failure status in one
// statement.
int fail(const std::string &message)
{
    fprintf(stderr, "fwmake: %s\n", message.c_str());
    return 1;
}

// Takes decimal, hexadecimal or octal, because base 0 lets the prefix decide: 256, 0x100 and 0400
// are the same number. The whole text must be consumed, so "256k" and an empty argument are
// refused.
bool parse_number(const char *text, unsigned long *value)
{
    char *end = nullptr;
    // strtoul leaves errno alone on success, so an old error has to be cleared before the check
    // for overflow.
    errno = 0;
    *value = strtoul(text, &end, 0);
    return errno == 0 && end != text && *end == '\0';
}

void put_be16(std::vector<uint8_t> &out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Overwrites two bytes in place, most significant first: 616 is 0x0268 and is stored as 0x02,
// 0x68. Both at and at + 1 must lie inside the image.
void set_word(std::vector<uint8_t> &image, int at, unsigned value)
{
    image[at] = static_cast<uint8_t>(value >> 8);
    image[at + 1] = static_cast<uint8_t>(value);
}

// Writes a record as position, length and masked data; the two header words stay unmasked. The
// mask is added modulo 256 and restarts with each record, so the bytes depend on the offset within
// the record and not on where it lands in the file. That is why shuffling can't change a record's
// content.
void append_record(std::vector<uint8_t> &out, unsigned position, const std::vector<uint8_t> &data)
{
    put_be16(out, position);
    put_be16(out, static_cast<unsigned>(data.size()));
    for (size_t i = 0; i < data.size(); ++i)
        out.push_back(static_cast<uint8_t>(data[i] + FIRMWARE_MASK[i % 16]));
}

// Appends to bytes without clearing it, and leaves what was read so far in place when a later read
// fails.
bool read_whole(const std::string &path, std::vector<uint8_t> &bytes)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    const bool ok = ferror(file) == 0;
    fclose(file);
    return ok;
}

bool write_whole(const std::string &path, const std::vector<uint8_t> &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered data may not reach the disk until fclose, so its result counts too. Calling it
    // first in the expression closes the file even after a short write.
    return fclose(file) == 0 && written;
}

// Returns 0 when the options are usable, 2 for --help, 1 after a message.
int parse_options(int argc, char **argv, Options &options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        unsigned long number = 0;
        if (arg == "--help" || arg == "-h") {
            fputs(USAGE, stdout);
            // main turns this 2 into exit status 0.
            return 2;
        } else if (arg == "--model" && has_value && parse_number(argv[++i], &number)) {
            options.model = static_cast<unsigned>(number);
        } else if (arg == "--record-size" && has_value && parse_number(argv[++i], &number)) {
            // The upper limit also keeps the length within the 16-bit field of the record header:
            // 61440 is 0xF000.
            if (number == 0 || number % 16 != 0 || number > FIRMWARE_IMAGE_SIZE)
                return fail("--record-size must be a multiple of 16 from 16 to 61440");
            options.record_size = static_cast<unsigned>(number);
        } else if (arg == "--shuffle" && has_value && parse_number(argv[++i], &number)) {
            options.shuffle = true;
            options.seed = number;
        } else if (arg == "--skip-blank") {
            options.skip_blank = true;
        } else if (arg == "--decoys") {
            options.decoys = true;
        } else if (arg == "--image" && has_value) {
            options.image_path = argv[++i];
        } else if (arg == "--break" && has_value) {
            options.broken = argv[++i];
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Also reached when a known option lacks its value or its number doesn't parse. The
            // conditions above may have advanced i by then, but arg still holds the option's name
            // for the message. A lone "-" is too short for this branch and counts as a path.
            fputs(USAGE, stderr);
            return fail("bad option or value: " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) {
        fputs(USAGE, stderr);
        return fail("need PROGRAM and OUTPUT");
    }
    if (options.model != 615 && options.model != 616)
        return fail("--model must be 615 or 616");
    // These strings are compared again in build_image and build_file, where the no-trailer names
    // are assembled from a number, so a new kind needs an entry here and its handling there.
    static const char *const kinds[] = {
        "",         "wrong-model", "no-trailer1", "no-trailer2", "no-trailer3", "bad-checksum",
        "past-end", "odd-length",  "no-end",      "truncated"};
    bool known = false;
    for (const char *kind : kinds)
        known = known || options.broken == kind;
    if (!known)
        return fail("unknown --break kind: " + options.broken);
    options.program_path = positional[0];
    options.output_path = positional[1];
    return 0;
}

// Lays the program over a blank image and then writes the fixed words on top. The program must not
// exceed the image size, which main checks beforehand, or the copy would run past the vector.
std::vector<uint8_t> build_image(const Options &options, const std::vector<uint8_t> &program)
{
    std::vector<uint8_t> image(FIRMWARE_IMAGE_SIZE, 0xFF);
    std::copy(program.begin(), program.end(), image.begin());
    const unsigned other_model = options.model == 615 ? 616 : 615;
    set_word(image, IMAGE_MODEL_WORD,
             options.broken == "wrong-model" ? other_model : options.model);
    const int trailer[3] = {IMAGE_TRAILER_WORD1, IMAGE_TRAILER_WORD2, IMAGE_TRAILER_WORD3};
    for (int i = 0; i < 3; ++i) {
        // The index counts from 0 and the kind from 1: i = 0 matches "no-trailer1".
        const bool missing = options.broken == "no-trailer" + std::to_string(i + 1);
        set_word(image, trailer[i], missing ? 0xFFFF : TRAILER_VALUES[i]);
    }
    // The checksum word holds the MODBUS wire order, which is what the
    // byte-swapped register reads when written most significant byte first.
    unsigned checksum = crc16_modbus(0xFFFF, image.data(), IMAGE_CHECKSUM);
    if (options.broken == "bad-checksum")
        checksum ^= 0x0001;
    // The sum covers the bytes below IMAGE_CHECKSUM, so words placed there must be set before it
    // is computed. A wrong model or a missing trailer word is therefore included in the sum, and
    // the checksum itself still matches.
    set_word(image, IMAGE_CHECKSUM, checksum);
    return image;
}

// The junk record of --decoys covers the image from 0 on.
constexpr unsigned DECOY_SIZE = 512;

// Cuts the image into records and writes them in the order decoys, deliberately bad record, real
// records, end marker. Order matters because later records overwrite earlier ones.
std::vector<uint8_t> build_file(const Options &options, const std::vector<uint8_t> &image)
{
    std::vector<Record> records;
    // The last record is shorter when the size doesn't divide the image: with 112 bytes, 548
    // records cover 61376 and the last holds 64, still a multiple of 16.
    for (unsigned position = 0; position < FIRMWARE_IMAGE_SIZE; position += options.record_size) {
        const unsigned end =
            std::min<unsigned>(position + options.record_size, FIRMWARE_IMAGE_SIZE);
        Record record{position,
                      std::vector<uint8_t>(image.begin() + position, image.begin() + end)};
        bool blank = true;
        for (uint8_t byte : record.data)
            blank = blank && byte == 0xFF;
        // A blank record over the junk decoy still has to be written, or the junk would stay.
        const bool under_decoy = options.decoys && position < DECOY_SIZE;
        if (!(blank && options.skip_blank) || under_decoy)
            records.push_back(std::move(record));
    }
    // Without --shuffle the seed stays 0, so the junk bytes are the same on every run. With it,
    // the junk is drawn from the state the shuffle leaves behind.
    std::mt19937 random(static_cast<std::mt19937::result_type>(options.seed));
    if (options.shuffle)
        std::shuffle(records.begin(), records.end(), random);

    std::vector<uint8_t> out;
    if (options.decoys) {
        // Differs from the end marker, which is position 0 and length 0, only in its position.
        append_record(out, 128, {});
        std::vector<uint8_t> junk(DECOY_SIZE);
        for (uint8_t &byte : junk)
            byte = static_cast<uint8_t>(random());
        append_record(out, 0, junk);
    }
    // Starts at 61425, so its 16 bytes end at 61441, one beyond the image, while the length itself
    // is acceptable.
    if (options.broken == "past-end")
        append_record(out, FIRMWARE_IMAGE_SIZE + 1 - 16, std::vector<uint8_t>(16, 0));
    if (options.broken == "odd-length")
        append_record(out, 0, std::vector<uint8_t>(8, 0));
    for (const Record &record : records)
        append_record(out, record.position, record.data);
    if (options.broken == "truncated") {
        // Stop halfway through the data of the last record.
        const size_t last = records.back().data.size();
        out.resize(out.size() - last / 2);
    } else if (options.broken != "no-end") {
        // The end marker is a bare header with position 0 and length 0.
        put_be16(out, 0);
        put_be16(out, 0);
    }
    return out;
}

}  // namespace

int main(int argc, char **argv)
{
    Options options;
    const int parsed = parse_options(argc, argv, options);
    if (parsed != 0)
        return parsed == 2 ? 0 : parsed;

    std::vector<uint8_t> program;
    if (!read_whole(options.program_path, program))
        return fail("cannot read " + options.program_path + ": " + strerror(errno));
    if (program.size() > FIRMWARE_IMAGE_SIZE)
        return fail("the program is larger than 61440 bytes");

    const std::vector<uint8_t> image = build_image(options, program);
    // This is the image before it is split, so kinds that only damage the record stream, such as
    // past-end or truncated, don't show in it.
    if (!options.image_path.empty() && !write_whole(options.image_path, image))
        return fail("cannot write " + options.image_path + ": " + strerror(errno));
    if (!write_whole(options.output_path, build_file(options, image)))
        return fail("cannot write " + options.output_path + ": " + strerror(errno));
    return 0;
}
