// Text files from outside the module (the sysop's KESTRO.INI, the BBS's drop
// file and DOOR32.SYS): an editor's byte-order mark skipped, and outside text
// quoted in the log and the check cut to a line's worth. How much of a file
// grown to gigabytes is read: tests/read_bounds_test.cpp.
#include "door/outside_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/door_state.h"
#include "services/caller.h"
#include "services/settings.h"
#include "tests/harness/call_start.h"
#include "tests/harness/fixture.h"

namespace {

const std::string Bom = "\xEF\xBB\xBF";

std::string LogLine(const ModuleRun& run) {
    const std::string log = run.host.Read("DEBUG.MUL");
    return log.substr(0, log.find(" Date >"));
}

} // namespace

TEST(OutsideText, ALongTextIsCutToALinesWorthSayingHowLongItWas) {
    const std::string eighty(80, 'a');
    const struct {
        const char* what;
        std::string text;
        bool cutShort;
        std::string lineWorth;
        std::string quoted;
    } rows[] = {
        {"short", "socket", false, "socket", "\"socket\""},
        {"empty", "", false, "", "\"\""},
        {"a line's worth", eighty, false, eighty, "\"" + eighty + "\""},
        {"one more", eighty + "b", false, eighty + "... (81 characters)",
         "\"" + eighty + "...\" (81 characters)"},
        {"4 MiB", std::string(4 << 20, 'x'), false,
         std::string(80, 'x') + "... (4194304 characters)",
         "\"" + std::string(80, 'x') + "...\" (4194304 characters)"},
        {"controls never reach a screen", "a\x1b[2J\x07z", false, "a[2Jz", "\"a[2Jz\""},
        {"only the start of a longer one", "12", true, "12... (at least 2 characters)",
         "\"12...\" (at least 2 characters)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(LineWorth(row.text, row.cutShort), row.lineWorth);
        EXPECT_EQ(Quoted(row.text, row.cutShort), row.quoted);
    }
}

// Notepad saves "UTF-8 with BOM": the mark is no part of the first line of
// any file the sysop or the BBS writes, and a file without one reads as ever.
TEST(OutsideText, AByteOrderMarkIsNoPartOfTheFirstLine) {
    for (const char* marked : {"", "KESTRO.INI", "INFO.1", "DOOR32.SYS"}) {
        SCOPED_TRACE(*marked ? marked : "no mark");
        CallStart run;
        if (*marked) run.host.Write(marked, Bom + run.host.Read(marked));
        run.Start();
        EXPECT_EQ(Config.Port[1], "door32:DOOR32.SYS") << "line 1 of KESTRO.INI";
        EXPECT_EQ(Config.BbsName, "Night Owl");
        EXPECT_EQ(Caller.CallerNumber, 1) << "field 1 of the drop file";
        EXPECT_EQ(Caller.CallerLevel, 9);
        EXPECT_EQ(run.os.mappedPorts[1].door32.comm, Door32Comm::Telnet) << "line 1 of DOOR32.SYS";
        EXPECT_EQ(run.os.mappedPorts[1].door32.handle, 7);
        EXPECT_FALSE(run.host.Exists("DEBUG.MUL")) << run.host.Read("DEBUG.MUL");
    }
}

// A mark only counts at the very start: one further on is the sysop's text.
TEST(OutsideText, AByteOrderMarkAfterTheStartIsText) {
    CallStart run;
    run.host.Write("KESTRO.INI", "Port1 = door32:DOOR32.SYS\r\nBbsName = " + Bom + "Owl\r\n");
    run.Start();
    EXPECT_EQ(Config.BbsName, Bom + "Owl");
}

// A line of megabytes from outside reaches the log, at every call, and the
// check as a line's worth and its length.
TEST(OutsideText, AHugeLineFromOutsideIsQuotedCutInTheLogAndTheCheck) {
    const std::string huge(4 << 20, '9');
    const std::string cut = std::string(80, '9') + "...";
    struct Row {
        const char* what;
        std::function<void(const HostDir&)> plant;
        const char* run; // the command tail
        std::string said;
    };
    const Row rows[] = {
        {"DOOR32.SYS line 1",
         [&](const HostDir& host) { host.Write("DOOR32.SYS", huge + "\r\n7\r\n"); }, " 1",
         "DOOR32.SYS line 1, the comm type, is not a number: \"" + cut +
             "\" (at least 4096 characters)"},
        {"DOOR32.SYS line 2",
         [&](const HostDir& host) { host.Write("DOOR32.SYS", "2\r\n" + huge.substr(0, 3000)); },
         " 1",
         std::string("DOOR32.SYS line 2, the ") + Door32HandleWord + ", is not a number: \"" + cut +
             "\" (3000 characters)"},
        {"the drop file's player number",
         [&](const HostDir& host) {
             host.Write("INFO.1", huge.substr(0, 100000) + "\r\n" + DropFile(DropFields{}));
         },
         " 1", "player number field \"" + cut + "\" (100000 characters) is outside 0 to 32766"},
        {"a setting the check does not understand",
         [&](const HostDir& host) { host.Write("KESTRO.INI", huge.substr(0, 100000) + "\r\n"); },
         " --check", "KESTRO.INI line 1 is not understood: " + cut + " (100000 characters)\n"},
        {"a BBS name in the check",
         [&](const HostDir& host) {
             host.Write("KESTRO.INI", "BbsName = " + huge.substr(0, 90000) + "\r\n");
         },
         " --check", "  BbsName" + std::string(10, ' ') + cut + " (90000 characters)\n"},
        {"the last line of the error log",
         [&](const HostDir& host) { host.Write("DEBUG.MUL", huge.substr(0, 60000) + "\r\n"); },
         " --check", "DEBUG.MUL: 1 line, the last: " + cut + " (60000 characters)\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CallStart run;
        row.plant(run.host);
        run.Run(row.run);
        const std::string& shown =
            row.run == std::string(" 1") ? LogLine(run) : run.os.standardOutput;
        EXPECT_NE(shown.find(row.said), std::string::npos) << shown.substr(0, 2000);
        EXPECT_LT(shown.size(), 3000u);
        if (row.run == std::string(" 1")) {
            EXPECT_EQ(run.status, EndFailure);
        }
    }
}
