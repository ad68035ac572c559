// 3RDPARTY.DAT of any content through an INSTALL or an UNINSTALL run, the
// sysop answering with fuzzer-chosen keys.
//
// Input: a flags byte (bit 0: uninstall, bit 1: no list at all), a byte
// giving the number of keys (modulo 16), the keys, then the list, in which
// "{dir}" stands for the host directory so the module's own line can appear.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "driver/entry.h"
#include "host/module_list.h"
#include "services/settings.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

std::string Filled(std::string text, const std::string& dir) {
    const std::string token = "{dir}";
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), dir);
        at += dir.size();
    }
    return text;
}

void CheckInstall(bool listed, const std::vector<std::string>& before, const std::string& old,
                  const std::string& now, bool existsNow, int status) {
    if (!existsNow) return; // a missing list the sysop would not have created
    if (listed) {
        Check(now == old, "an installed module's list was changed");
        return;
    }
    Check(status == EndNormal, "the install failed: status " + std::to_string(status));
    std::vector<std::string> expected = before;
    DropBlankLines(expected);
    // An empty list counts as none: the sysop was offered a new one.
    if (old.empty()) expected = {";Legend of the Red Dragon 3rd party data file"};
    expected.push_back(ModuleLine());
    expected.push_back(MenuLine);
    Check(now == CrLfLines(expected), "the installed list is not the old one plus the entry");
}

void CheckUninstall(bool listed, const std::vector<std::string>& before, const std::string& old,
                    const std::string& now, bool existedBefore, bool existsNow, bool confirmed) {
    Check(existsNow == existedBefore, "the uninstall created or lost the list");
    if (!listed || !confirmed) {
        Check(now == old, "a list was changed with no removal confirmed");
        return;
    }
    std::vector<std::string> kept = before;
    DropBlankLines(kept);
    const std::vector<std::string> after = ReadHostList();
    Check(now == CrLfLines(after), "the rewritten list is not CR LF lines");
    Check(!HoldsModuleLine(after), "an entry of the module survived");
    // Each entry goes with the line behind it, unless that line is an entry too.
    std::vector<std::string> expected;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] != ModuleLine()) {
            expected.push_back(kept[i]);
        } else if (i + 1 < kept.size() && kept[i + 1] != ModuleLine()) {
            ++i;
        }
    }
    Check(after == expected, "the list lost other lines or kept a menu line");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzHost fuzz;
    if (size < 2) return -1;
    FakePlatform& os = fuzz.Fresh();
    const bool uninstall = data[0] & 1;
    const bool noList = data[0] & 2;
    const size_t keys = std::min<size_t>(data[1] % 16, size - 2);
    for (size_t i = 0; i < keys; ++i)
        os.KeyAt(0, std::string(1, static_cast<char>(data[2 + i])));
    os.localEndsWhenScriptRunsOut = true;
    const std::string dir = fuzz.Dir();
    const std::string old = noList ? "" : Filled(Bytes(data + 2 + keys, size - 2 - keys), dir);
    if (!noList) fuzz.host.Write("3RDPARTY.DAT", old);

    ProgramDir = dir;
    const std::vector<std::string> before = noList ? std::vector<std::string>{} : ReadHostList();
    const bool listed = HoldsModuleLine(before);

    const int status = RunProgram(uninstall ? " UNINSTALL" : " INSTALL");

    Check(ProgramDir == dir, "the run took another directory");
    Check(!fuzz.host.Exists("DEBUG.MUL"), "the run failed: " + fuzz.host.Read("DEBUG.MUL"));
    Check(status == EndNormal, "exit status " + std::to_string(status));
    const bool existsNow = fuzz.host.Exists("3RDPARTY.DAT");
    const std::string now = fuzz.host.Read("3RDPARTY.DAT");
    if (uninstall) {
        // An empty list counts as none, and goes.
        // The first yes or no among the keys answers "Are you sure".
        const std::string typed = Bytes(data + 2, keys);
        const size_t answer = typed.find_first_of("YyNn");
        const bool confirmed = answer != std::string::npos && (typed[answer] | 0x20) == 'y';
        CheckUninstall(listed, before, old, now, !old.empty(), existsNow, confirmed);
    } else {
        CheckInstall(listed, before, old, now, existsNow, status);
    }
    Check(fuzz.LeftMarkers().empty(), "lock markers left: " + fuzz.LeftMarkers());
    return 0;
}
