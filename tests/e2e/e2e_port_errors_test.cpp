// A Port setting that names no terminal or socket: the sysop sees "Error
// Initializing Port!", DEBUG.MUL says which setting and why, the run fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/harness/real_program.h"

namespace {

std::string Escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\/])"), R"(\$&)");
}

TEST(PortErrors, ANonLineEndsTheRunWithTheSettingLogged) {
    enum Kind { RegularFile, DevNull, Directory };
    for (Kind kind : {RegularFile, DevNull, Directory}) {
        SCOPED_TRACE(kind == RegularFile ? "a regular file"
                     : kind == DevNull   ? "/dev/null"
                                         : "a directory");
        RealHost real;
        std::string device = "/dev/null";
        if (kind == RegularFile) {
            device = real.host.Path("modem.txt");
            real.host.Write("modem.txt", "");
        } else if (kind == Directory) {
            device = real.host.Path("modem.d");
            std::filesystem::create_directory(device);
        }
        real.Settings({"Port1 = " + device});
        // The sysop's terminal shows the error.
        PtyRun run(real.Dir(), real.VisitArgs());
        ASSERT_TRUE(run.Started());
        LineEnd& console = run.line;
        EXPECT_EQ(run.program.Finish(10), 1);
        console.ReadUntil({"never sent"}, 2);
        EXPECT_NE(console.seen.find("Error Initializing Port!"), std::string::npos)
            << testing::PrintToString(console.seen);
        const std::regex logged(Escaped("Port1 = " + device) +
                                ": .+ Date >\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n");
        EXPECT_TRUE(std::regex_match(real.ErrorLog(), logged)) << real.ErrorLog();
        if (kind == RegularFile) {
            EXPECT_EQ(real.host.Read("modem.txt"), "") << "nothing written";
        }
    }
}

// A drop file's port below 1 names no PC port: said so, not a made-up device.
TEST(PortErrors, APortNumberBelowOneNamesNoDevice) {
    for (const char* port : {"0", "-3"}) {
        SCOPED_TRACE(port);
        RealHost real({}, DropFields{.port = port, .speed = "38400"});
        PtyRun run(real.Dir(), real.VisitArgs());
        ASSERT_TRUE(run.Started());
        EXPECT_EQ(run.program.Finish(10), 1);
        EXPECT_NE(real.ErrorLog().find("Port" + std::string(port) +
                                       " = (no device): a serial port's number is 1 or more"),
                  std::string::npos)
            << real.ErrorLog();
    }
}

} // namespace
