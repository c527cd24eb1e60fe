// trnetcfg-cli: search, configure and load firmware from a shell, with the
// communication layer and the field rules of the tool's dialog.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "rules/display_text.h"
#include "cli/cli_text.h"
#include "cli/commands.h"
#include "comm/firmware_batch.h"
#include "cli/console.h"
#include "plan/audit_log.h"

namespace {

// A MAC address as the list shows it or with colons.
struct MacValidator : CLI::Validator {
    MacValidator()
    {
        name_ = "MAC";
        // An empty result accepts the text and anything else is the parser's error message. The
        // bytes parsed here are dropped; run parses the same text again once the command line is
        // accepted.
        func_ = [](const std::string &text) {
            uint8_t mac[6];
            return parse_mac(text, mac) ? std::string()
                                        : "not a MAC address such as 02-54-52-00-00-01: " + text;
        };
    }
};

// A file or a code given as "" is a slip (an unset shell variable), never
// a choice: "--new-password-file """ must not pass for no option at all.
struct NonEmptyValidator : CLI::Validator {
    NonEmptyValidator()
    {
        name_ = "NONEMPTY";
        func_ = [](const std::string &text) {
            return text.empty() ? std::string("the value is empty") : std::string();
        };
    }
};

// Whether everything written to standard output reached it: a full disk, a
// closed pipe or descriptor is a failure, never success.
bool output_written()
{
    // The stream is flushed before stdio, since what it hands on may still sit in the buffer of
    // stdout. Clearing errno in between keeps an older error from being named as the cause.
    std::cout.flush();
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // Saved at once, because the calls that follow may change errno.
    const int err = errno;
    // A flush that succeeds is not enough: a write that failed earlier leaves its mark only in the
    // error state of stdout or of the stream.
    if (flushed && !std::ferror(stdout) && std::cout.good())
        return true;
    std::fprintf(stderr, "trnetcfg-cli: standard output: %s\n",
                 err != 0 ? std::strerror(err) : "a write failed");
    return false;
}

// Declared ahead so that main can stand before the long definition of the options.
int run(int argc, char **argv);

}  // namespace

int main(int argc, char **argv)
{
    prepare_process();
    audit_set_program("trnetcfg-cli");
    int status;
    try {
        status = run(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "trnetcfg-cli: %s\n", terminal_safe(error.what()).c_str());
        status = EXIT_FAILED;
    } catch (...) {
        std::fprintf(stderr, "trnetcfg-cli: an unexpected failure\n");
        status = EXIT_FAILED;
    }
    if (!output_written() && status == EXIT_DONE)
        status = EXIT_FAILED;
    return status;
}

namespace {

void add_search_options(CLI::App *command, SearchParameters *search)
{
    // The defaults must be set before the options are added, because capture_default_str copies
    // the current value into the help text. Every subcommand that searches binds the same
    // structure, and each call sets the same defaults again before anything is parsed.
    search->rounds = 4;
    search->listen = 500;
    command->add_option("--rounds", search->rounds, "search rounds, each one probe of each generation")
        ->check(CLI::Range(1, 100))
        ->capture_default_str();
    command->add_option("--listen", search->listen, "milliseconds of listening in each round")
        ->check(CLI::Range(1u, 60000u))
        ->capture_default_str();
}

CLI::Option *add_words(CLI::App *command, const std::string &name, const std::vector<std::string> &words,
                       std::string *word, const std::string &help)
{
    // IsMember only checks the word, which is stored as text; run turns it into an index after
    // parsing.
    return command->add_option(name, *word, help)->check(CLI::IsMember(words));
}

int run(int argc, char **argv)
{
    CLI::App app{"Searches, configures and loads firmware into the maker's Ethernet devices\n"
                 "of both generations, as the trnetcfg window does, from a shell.",
                 "trnetcfg-cli"};
    app.set_version_flag("--version", "trnetcfg-cli " + std::to_string(VERSION_MAJOR) + "." +
                                          std::to_string(VERSION_MINOR) + "." +
                                          std::to_string(VERSION_PATCH));
    app.require_subcommand(1, 1);
    app.footer("Exit status: 0 done, 1 a device operation failed, 2 a usage error or a refused "
               "option.\nPasswords are read from files (--password-file F, '-' for standard "
               "input) or asked\nfor without echo on a terminal; they are never options.");

    SearchParameters search;
    bool json = false;
    bool verbose = false;
    auto *search_command = app.add_subcommand("search", "find every device of the segment");
    add_search_options(search_command, &search);
    search_command->add_flag("--json", json,
                             "one JSON array of objects, one per device, instead of the table");
    search_command->add_flag("--verbose", verbose,
                             "name on standard error the interfaces the search looked on");

    std::string mac_text, firmware_path, password_file, apply_path;
    std::vector<std::string> firmware_rest;  // more MACs, then the file
    unsigned parallel = FIRMWARE_PARALLEL_DEFAULT;
    auto *firmware_command = app.add_subcommand(
        "firmware", "load a firmware file into the device with this MAC, or into several");
    firmware_command->add_option("MAC", mac_text, "the device's MAC address")
        ->required()
        ->type_name("MAC")
        ->check(MacValidator());
    firmware_command
        ->add_option("FILE", firmware_rest,
                     "more devices' MAC addresses, then the firmware file (*.fw)")
        ->required()
        ->type_name("[MAC...] FILE")
        ->check(NonEmptyValidator());
    firmware_command
        ->add_option("--password-file", password_file,
                     "the password: first line of the file, '-' for standard input; with "
                     "several devices, of every protected one")
        ->check(NonEmptyValidator());
    firmware_command
        ->add_option("--parallel", parallel, "with several devices, how many are loaded at once")
        ->check(CLI::Range(1u, FIRMWARE_PARALLEL_MOST))
        ->capture_default_str();
    firmware_command->add_flag("--json", json,
                               "the report as one JSON object with an entry per device");
    add_search_options(firmware_command, &search);
    firmware_command->footer(
        "One device: a progress bar on a terminal, one percentage a line otherwise.\n"
        "Several: a line per device on a terminal, otherwise a line per device when it\n"
        "ends; then a line per device and a summary. Ctrl-C stops every upload between\n"
        "two blocks (error 995).");

    SettingsChange change;
    std::string address_mode, ethernet, restrict_ip, receiver;
    std::vector<std::string> inputs, input_modes;
    std::string port1, port2;
    auto *set_command = app.add_subcommand(
        "set", "change the settings of the device with this MAC; only the options given change");
    set_command->add_option("MAC", mac_text, "the device's MAC address")
        ->required()
        ->type_name("MAC")
        ->check(MacValidator());
    set_command->add_option("--name", change.name, "the device name");
    set_command->add_flag("--truncate", change.truncate_name,
                          "cut a name longer than the device keeps (16 bytes on the first "
                          "generation, 255 on the second) instead of refusing it");
    add_words(set_command, "--address-mode", ADDRESS_MODE_WORDS, &address_mode,
              "how the device gets its address: static, bootp or dhcp");
    set_command->add_option("--ip", change.ip, "IP address (A.B.C.D)");
    set_command->add_option("--mask", change.mask, "subnet mask");
    set_command->add_option("--gateway", change.gateway, "default gateway");
    set_command->add_option("--restrict", change.restrict_ip,
                            "the one peer address the device talks to, or none");
    add_words(set_command, "--ethernet", ETHERNET_WORDS, &ethernet,
              "link mode: auto, 10-half, 10-full, 100-half or 100-full");
    set_command
        ->add_option("--password-file", change.password_file,
                     "the device's current password: first line of the file, '-' for "
                     "standard input")
        ->check(NonEmptyValidator());
    auto *new_password = set_command->add_option(
        "--new-password-file", change.new_password_file,
        "the new password: first line of the file ('-': standard input, asked twice on a terminal)");
    new_password->check(NonEmptyValidator());
    set_command->add_flag("--remove-password", change.remove_password, "remove the password")
        ->excludes(new_password);
    set_command->add_option("--modbus", change.modbus, "MODBUS address (models 615, 616)")
        ->check(NonEmptyValidator());
    set_command->add_option("--port1", port1, "type code of serial port 1 (models 615, 616)")
        ->check(NonEmptyValidator());
    set_command->add_option("--port2", port2, "type code of serial port 2 (models 615, 616)")
        ->check(NonEmptyValidator());
    set_command->add_option("--input", inputs,
                            "name and mode code of input N (model 615): N:NAME[:MODE]; repeatable")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(NonEmptyValidator());
    set_command->add_option("--input-mode", input_modes,
                            "mode code of input N (model 615): N:MODE; repeatable")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(NonEmptyValidator());
    set_command
        ->add_option("--receiver", change.receiver,
                     "the P710 data receiver (model 616): IP:PORT, or none")
        ->check(NonEmptyValidator());
    add_search_options(set_command, &search);

    auto *apply_command = app.add_subcommand(
        "apply", "change the settings of many devices from a JSON file, after one search");
    apply_command->add_option("FILE", apply_path,
                              "a JSON array of {\"mac\": ..., option: value, ...}, the options "
                              "of set without dashes")
        ->required()
        ->check(NonEmptyValidator());
    apply_command
        ->add_option("--password-file", password_file,
                     "the password of every protected device whose entry has no password_file")
        ->check(NonEmptyValidator());
    apply_command->add_flag("--json", json, "the report as one JSON array");
    bool dry_run = false;
    apply_command->add_flag("--dry-run", dry_run,
                            "say for each device what would change (field: now → new); send "
                            "nothing");
    add_search_options(apply_command, &search);
    apply_command->footer("Only devices whose settings differ from the file are written; the "
                          "others are\nreported unchanged.");

    std::vector<std::string> mac_texts;
    std::string output_path;
    auto *export_command = app.add_subcommand(
        "export", "write the settings of devices as an apply file, after one search");
    export_command
        ->add_option("MAC", mac_texts, "the devices' MAC addresses; every device when none")
        ->type_name("MAC")
        ->check(MacValidator());
    export_command
        ->add_option("-o,--output", output_path,
                     "the file to write (whole or not at all); standard output without it")
        ->check(NonEmptyValidator());
    add_search_options(export_command, &search);
    export_command->footer("No password is ever written.");

    AddressOptions address;
    auto *address_command = app.add_subcommand(
        "address", "give the devices static addresses in sequence, in the order named");
    address_command->add_option("MAC", mac_texts, "the devices' MAC addresses")
        ->required()
        ->type_name("MAC")
        ->check(MacValidator());
    address_command->add_option("--first", address.first, "the first device's address")
        ->required()
        ->type_name("A.B.C.D");
    address_command->add_option("--step", address.step, "what each next address adds")
        ->check(CLI::Range(1u, 16777216u))
        ->capture_default_str();
    address_command->add_option("--mask", address.mask,
                                "the subnet mask given to every device; each keeps its own "
                                "without it");
    address_command->add_option("--gateway", address.gateway,
                                "the default gateway given to every device");
    address_command->add_flag("--dry-run", address.dry_run,
                              "say for each device what would change; send nothing");
    address_command
        ->add_option("--password-file", password_file,
                     "the password of every protected device: first line of the file, '-' for "
                     "standard input")
        ->check(NonEmptyValidator());
    address_command->add_flag("--json", json, "the report as one JSON object");
    add_search_options(address_command, &search);
    address_command->footer(
        "Before anything is sent, a set is refused (exit 2) in which an address is the\n"
        "network or broadcast address of its subnet, lies outside the first address's\n"
        "subnet, or is used by a listed device that is not renumbered.");

    std::string since;
    auto *log_command = app.add_subcommand(
        "log", "show the change log: every settings write and firmware upload of both programs");
    log_command->add_option("--since", since,
                            "only what happened from this UTC date or time on (2026-12-31, "
                            "2026-12-31T20:15)");
    log_command->add_flag("--json", json, "one JSON array of the log's lines");

    prepare_console();
    std::vector<std::string> arguments = utf8_arguments(argc, argv);
    std::vector<char *> argument_pointers;
    for (std::string &argument : arguments)
        argument_pointers.push_back(argument.data());
    try {
        app.parse(static_cast<int>(argument_pointers.size()), argument_pointers.data());
    } catch (const CLI::ParseError &error) {
        // The parser's messages quote the arguments: filtered line by line
        // like every text of a file or the command line.
        std::ostringstream message;
        const int code = app.exit(error, std::cout, message);
        std::istringstream lines(message.str());
        for (std::string line; std::getline(lines, line);)
            std::fprintf(stderr, "%s\n", terminal_safe(line).c_str());
        return code == 0 ? EXIT_DONE : EXIT_REFUSED;
    }

    uint8_t mac[6] = {};
    parse_mac(mac_text, mac);
    if (*search_command)
        return run_search(search, json, verbose);
    if (*firmware_command) {
        firmware_path = firmware_rest.back();
        firmware_rest.pop_back();
        if (firmware_rest.empty() && !json)
            return run_firmware(search, mac, firmware_path, password_file);
        std::vector<std::string> macs{mac_text};
        for (const std::string &text : firmware_rest) {
            uint8_t more[6];
            if (!parse_mac(text, more)) {
                std::fprintf(stderr, "MAC: not a MAC address such as 02-54-52-00-00-01: %s\n",
                             terminal_safe(text).c_str());
                return EXIT_REFUSED;
            }
            for (const std::string &named : macs) {
                uint8_t earlier[6];
                parse_mac(named, earlier);
                if (std::memcmp(earlier, more, 6) == 0) {
                    std::fprintf(stderr, "MAC: %s is named twice\n", mac_string(more).c_str());
                    return EXIT_REFUSED;
                }
            }
            macs.push_back(text);
        }
        return run_firmware_batch(search, macs, firmware_path, password_file, parallel, json);
    }
    if (*apply_command)
        return run_apply(search, apply_path, password_file, json, dry_run);
    if (*export_command)
        return run_export(search, mac_texts, output_path);
    if (*address_command)
        return run_address(search, address, mac_texts, password_file, json);
    if (*log_command)
        return run_log(since, json);

    std::string error;
    if (!address_mode.empty())
        change.address_mode = static_cast<int>(
            std::find(ADDRESS_MODE_WORDS.begin(), ADDRESS_MODE_WORDS.end(), address_mode) -
            ADDRESS_MODE_WORDS.begin());
    if (!ethernet.empty())
        change.ethernet_index = static_cast<int>(
            std::find(ETHERNET_WORDS.begin(), ETHERNET_WORDS.end(), ethernet) -
            ETHERNET_WORDS.begin());
    bool good = true;
    int code = 0;
    if (!port1.empty()) {
        good = good && parse_code(port1, &code, &error);
        change.port1 = code;
    }
    if (good && !port2.empty()) {
        good = parse_code(port2, &code, &error);
        change.port2 = code;
    }
    for (const std::string &text : inputs) {
        InputChange input;
        good = good && parse_input(text, &input, &error);
        change.inputs.push_back(input);
    }
    for (const std::string &text : input_modes) {
        InputChange input;
        good = good && parse_input_mode(text, &input, &error);
        change.inputs.push_back(input);
    }
    if (!good) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return EXIT_REFUSED;
    }
    return run_set(search, mac, change);
}

}  // namespace
