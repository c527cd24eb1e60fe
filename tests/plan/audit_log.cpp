// The change log: its lines' fields (never a password), the one append per
// line into the state folder, a failure said once, and the reader, which
// skips and counts a damaged line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plan/audit_log.h"

namespace {

// The line builders are checked on the JSON they return, with a fixed subject in place of the
// clock, user and host. The append test instead goes through audit_settings and audit_firmware,
// which write to the path that audit_log_path derives from the environment, and reads the result
// back with read_audit_log. Failure messages reach the tests through a callback that fills a list
// at namespace scope. device() gives the state before a change; a test copies it to a second
// record and edits the copy, so the two differ just where the test says.
DeviceRecord device()
{
    DeviceRecord record{};
    const uint8_t mac[6] = {0x02, 0x54, 0x52, 0, 0, 9};
    std::memcpy(record.mac, mac, sizeof mac);
    record.port = 546;
    record.generation = GENERATION_OPTION;
    std::strcpy(record.serial_text, "1234");
    std::strcpy(record.model_name, "TR-700");
    std::strcpy(record.firmware_text, "2.0.1");
    std::strcpy(record.name, "Stara");
    record.password_protected = 1;
    return record;
}

// Fixed time, program, user and host make the whole line predictable, so it can be compared as one
// string.
const AuditSubject SUBJECT = {"2026-12-31T20:15:00.123Z", "trnetcfg-cli", "ola", "hala"};

TEST(AuditLog, TimesAreUtcWithMilliseconds)
{
    // 2026-12-31 20:15:00.123 UTC
    const std::chrono::system_clock::time_point time(std::chrono::milliseconds(1798748100123LL));
    EXPECT_EQ(audit_time_text(time), "2026-12-31T20:15:00.123Z");
    // Zero milliseconds are still written with three digits, which keeps all times the same width.
    EXPECT_EQ(audit_time_text(std::chrono::system_clock::time_point()), "1970-01-01T00:00:00.000Z");
}

TEST(AuditLog, SettingsLinesNameTheChangesButNoPassword)
{
    const DeviceRecord before = device();
    DeviceRecord sent = before;
    std::strcpy(sent.name, "Nowa");
    std::strcpy(sent.current_password, "tajne99");
    std::strcpy(sent.new_password, "nowe12");
    sent.set_new_password = 1;
    const nlohmann::ordered_json line = audit_settings_line(SUBJECT, before, sent, 86);
    // ordered_json keeps its keys in the order they were added, so this comparison fixes the order
    // of the fields too. Both passwords are set in the record, yet the line says just "changed".
    EXPECT_EQ(line.dump(),
              R"({"time":"2026-12-31T20:15:00.123Z","program":"trnetcfg-cli","user":"ola",)"
              R"("host":"hala","action":"settings","mac":"02-54-52-00-00-09","serial":"1234",)"
              R"("model":"TR-700","changes":{"name":["Stara","Nowa"],"password":"changed"},)"
              R"("code":86,"message":"Nieprawidłowe hasło !"})");
    // An empty new password with set_new_password still 1 means that the password is taken away.
    sent.new_password[0] = '\0';
    EXPECT_EQ(audit_settings_line(SUBJECT, before, sent, 0)["changes"]["password"], "removed");
    EXPECT_EQ(audit_settings_line(SUBJECT, before, sent, 0)["message"],
              "Ustawienia zostały zmienione");
    // The device gets its current password again when none is set anew: no change of it.
    sent.set_new_password = 0;
    // The new password field is filled but the flag is 0: the flag decides whether the line
    // mentions a password, not the field's contents.
    std::strcpy(sent.new_password, "tajne99");
    const std::string text = audit_settings_line(SUBJECT, before, sent, 0).dump();
    // The whole line is searched, so the password would be found under whatever key it slipped
    // into.
    EXPECT_EQ(text.find("tajne99"), std::string::npos) << text;
    EXPECT_EQ(text.find("password"), std::string::npos) << text;
}

TEST(AuditLog, FirmwareLinesHashTheBytes)
{
    EXPECT_EQ(sha256_hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Empty input is hashed like any other and gives a full digest, not an empty string.
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const nlohmann::ordered_json line =
        audit_firmware_line(SUBJECT, device(), "tr700.fw", "abc", "2.0.1", 0);
    EXPECT_EQ(line["action"], "firmware");
    EXPECT_EQ(line["file"], "tr700.fw");
    // The digest is of the bytes handed over, "abc", and not of the file name beside them.
    EXPECT_EQ(line["sha256"], sha256_hex("abc"));
    EXPECT_EQ(line["firmware_before"], "2.0.1");
    EXPECT_EQ(line["code"], 0);
    EXPECT_EQ(line["message"], "Program został załadowany");
    EXPECT_FALSE(line.contains("changes"));
}

TEST(AuditLog, ALineIsSummedUpOnOneLineInNoLanguage)
{
    const DeviceRecord before = device();
    DeviceRecord sent = before;
    std::strcpy(sent.name, "Nowa");
    std::strcpy(sent.new_password, "nowe12");
    sent.set_new_password = 1;
    // Turning the ordered line into a plain json sorts its keys by name, and the summary follows
    // that order: "name" comes before "password" either way.
    const nlohmann::json settings = audit_settings_line(SUBJECT, before, sent, 0);
    EXPECT_EQ(audit_summary(settings), "name: Stara → Nowa; password: changed");
    EXPECT_EQ(audit_field_text(settings, "code"), "0");
    EXPECT_EQ(audit_field_text(settings, "mac"), "02-54-52-00-00-09");
    // A missing key gives an empty text instead of an exception, so a caller need not look for the
    // key first.
    EXPECT_EQ(audit_field_text(settings, "missing"), "");
    const nlohmann::json firmware =
        audit_firmware_line(SUBJECT, device(), "tr700.fw", "abc", "2.0.1", 0);
    // The summary shortens the digest to its first 12 hex digits, while the line itself holds all
    // 64.
    EXPECT_EQ(audit_summary(firmware), "firmware: 2.0.1 → tr700.fw (sha256 ba7816bf8f01…)");
    // A line from another program's hand, changes not as pairs, still reads.
    const nlohmann::json odd = {{"action", "settings"}, {"changes", {{"ip", 5}}}};
    EXPECT_EQ(audit_summary(odd), "ip: 5");
}

// At namespace scope because keep_report is a plain function and can capture nothing.
std::vector<std::string> reported;
void keep_report(const std::string &message) { reported.push_back(message); }

TEST(AuditLog, LinesAppendToTheStateFolderAndAFailureIsSaidOnce)
{
    // mkdtemp writes the finished name over the six X's, so this has to be a writable array and
    // not a pointer to a literal.
    char root[] = "/tmp/trnetcfg-audit-XXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    // This folder does not exist yet: the first write has to make it and the trnetcfg folder below
    // it.
    const std::string state = std::string(root) + "/state";
    ASSERT_EQ(setenv("XDG_STATE_HOME", state.c_str(), 1), 0);
    EXPECT_EQ(audit_log_path(), state + "/trnetcfg/audit.jsonl");
    audit_set_failure_report(keep_report);
    audit_set_program("test");
    const DeviceRecord record = device();
    // The same record before and after leaves nothing changed, yet a line is written: two entries
    // are expected below.
    audit_settings(record, record, 0);
    // A code other than 0 is logged just as a success is.
    audit_firmware(record, "a.fw", "abc", "2.0.1", 1460);
    std::ifstream log(audit_log_path());
    std::stringstream text;
    text << log.rdbuf();
    const AuditEntries read = read_audit_log(text.str(), "");
    ASSERT_EQ(read.entries.size(), 2u) << text.str();
    EXPECT_EQ(read.damaged, 0u);
    EXPECT_EQ(read.entries[0]["program"], "test");
    EXPECT_EQ(read.entries[1]["code"], 1460);
    struct stat status {};
    ASSERT_EQ(stat(audit_log_path().c_str(), &status), 0);
    // The mask drops the file type bits; what remains must let the owner read and write and nobody
    // else do anything.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_TRUE(reported.empty());

    // A relative XDG_STATE_HOME is ignored; a folder that cannot be made is said once.
    ASSERT_EQ(setenv("XDG_STATE_HOME", "relative", 1), 0);
    // The path follows the variable as it stands at each call. Just the tail is compared, as the
    // home folder in front of it differs between machines.
    EXPECT_NE(audit_log_path().find("/.local/state/trnetcfg/audit.jsonl"), std::string::npos);
    // A regular file now stands where the state folder should be, so no folder can be made below
    // it. The temporary stream closes at the end of the statement, before the path is used.
    std::ofstream(std::string(root) + "/file") << "x";
    ASSERT_EQ(setenv("XDG_STATE_HOME", (std::string(root) + "/file").c_str(), 1), 0);
    audit_settings(record, record, 0);
    audit_settings(record, record, 0);
    // Two failed writes, one message; the successful writes above had left the list empty.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("cannot be written"), std::string::npos) << reported[0];
    std::filesystem::remove_all(root);
}

TEST(AuditLog, TheReaderSkipsAndCountsDamagedLines)
{
    const std::string good1 = R"({"time":"2026-12-30T23:59:59.999Z","action":"settings"})";
    const std::string good2 = R"({"time":"2026-12-31T08:00:00.000Z","action":"firmware"})";
    const std::string text = good1 + "\n" +
                             "{\"time\":\"2026-12-31T0\n" +                 // cut short
                             "[1,2,3]\n" +                                  // no object
                             R"({"time":5,"action":"settings"})" "\n" +    // no time text
                             R"({"time":"2026-12-31T09:00:00.000Z"})" "\n" +  // no action
                             std::string(100000, '[') + "\n" +              // too deep
                             "\n  \r\n" + good2;                            // blank lines are none
    const AuditEntries all = read_audit_log(text, "");
    // The last line has no line end and still counts as an entry.
    EXPECT_EQ(all.entries.size(), 2u);
    EXPECT_EQ(all.damaged, 5u);
    // The bound is inclusive and a short form means the start of its day or minute: "2026-12-31"
    // leaves out the line at 23:59:59.999 the evening before, and "2026-12-30T23:59:59.999" still
    // takes it in.
    const struct {
        const char *since;
        size_t count;
    } cases[] = {{"2026-12-31", 1},          {"2026-12-30", 2},        {"2026-12-31T08:00", 1},
                 {"2026-12-31T08:00:01Z", 0}, {"2026-12-30T23:59:59.999", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.since);
        EXPECT_TRUE(audit_since_valid(c.since));
        EXPECT_EQ(read_audit_log(text, c.since).entries.size(), c.count);
    }
    // Refused are numbers without their leading zero, a space in place of the T, a fraction of one
    // digit, and a Z with no time before it.
    for (const char *since : {"yesterday", "2026-1-31", "2026-12-31T8:00", "2026-12-31 08:00",
                              "2026-12-31T08:00:00.0", "Z", "2026-12-31TZ"})
        EXPECT_FALSE(audit_since_valid(since)) << since;
}

}  // namespace
