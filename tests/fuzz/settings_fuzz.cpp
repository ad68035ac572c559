// KESTRO.INI of any content through the settings reader.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/plain_text.h"
#include "services/settings.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

// The search resumes one character after each match, so overlapping matches would be counted
// separately; none of the texts counted here can overlap itself.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so one host serves every input of the process; Fresh() is therefore called before
    // anything of the new input is set up.
    static FuzzHost fuzz;
    FakePlatform& os = fuzz.Fresh();
    const std::string content = Bytes(data, size);
    fuzz.host.Write("KESTRO.INI", content);
    ProgramDir = fuzz.Dir();

    LoadSettings();

    Check(!Config.FallbackRival.empty(), "no fallback rival");
    Check(Strip(Config.FallbackRival) == Config.FallbackRival, "the fallback rival keeps blanks");
    Check(Strip(Config.BbsName) == Config.BbsName, "the BBS name keeps blanks");
    Check(Config.Port[0].empty(), "a port 0 was set");
    Check(Config.IdleMinutes >= 0 && Config.IdleMinutes <= MostIdleMinutes,
          "an idle limit outside 0 to a day");
    for (const std::string& port : Config.Port)
        Check(Strip(port) == port, "a port setting keeps blanks");

    const std::string report = "Setting not understood in ";
    const size_t shown = Count(os.local, report);
    const std::string log = fuzz.host.Read("DEBUG.MUL");
    Check(Count(log, report) == shown, "the screen and the log tell of different lines");
    // With one CR LF to a report, a log line of any other kind, or a report broken over two lines,
    // makes the counts differ.
    Check(Count(log, "\r\n") == shown, "the log holds more than the reports");
    // Each report names a line of the file.
    const size_t lines = Count(content, "\n") + 1;
    const std::string where = report + ProgramDir + "KESTRO.INI line ";
    for (size_t at = log.find(where); at != std::string::npos; at = log.find(where, at + 1)) {
        // The number is read from at most 12 characters and ends at the first non-digit. With no
        // digits there, stoul throws, which stops the run as well.
        const size_t number = std::stoul(log.substr(at + where.size(), 12));
        // Numbers start at 1. For "a\nb" the one LF gives two lines, so 1 and 2 pass and 3 fails.
        Check(number >= 1 && number <= lines, "a report names line " + std::to_string(number));
    }
    return 0;
}
