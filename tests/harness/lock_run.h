#pragma once
// One node's run at a lock on LogNow.TXT, and what its waits show.
#include <filesystem>
#include <string>

#include "driver/entry.h"
#include "driver/run_state.h"
#include "tests/harness/fixture.h"
#include "tests/harness/screen.h"

struct LockRun : ModuleRun {
    std::string file;
    std::string marker;
    LockRun() {
        ResetRunState();
        file = host.Path("LogNow.TXT");
        marker = host.Path("LogNow.TXX");
    }
    std::string Row20() {
        TermScreen screen;
        Feed(screen, os.local);
        return RowText(screen, 20);
    }
    double Waited() const { return os.now - 43200; }
    // Another node's marker in place of the one standing: a new file, whatever
    // the file system does with the old one's number and time.
    void NewHolder() const {
        host.Write("LogNow.TXX.other", "K\r\n");
        std::filesystem::rename(host.Path("LogNow.TXX.other"), marker);
    }
};

inline const std::string Waiting = "\x1b[20;50HWaiting for file access... ";

inline size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
