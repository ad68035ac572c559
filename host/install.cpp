#include "host/install.h"

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "door/input.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "host/module_list.h"
#include "platform/files.h"
#include "services/daily_record.h"
#include "services/file_lock.h"
#include "services/host_files.h"
#include "services/plain_text.h"
#include "services/settings.h"

namespace {

const char* const ListHeader = ";Legend of the Red Dragon 3rd party data file";

// What the install has changed so far, so that a failure part way leaves the
// host as it found it and a second INSTALL, once the fault is mended, does
// everything.
struct InstallChanges {
    struct Append {
        std::string file;
        int64_t sizeBefore; // -1: the append created the file
        int64_t sizeAfter;
    };
    std::vector<Append> appends;
    bool dailyFileWritten = false;
    int64_t dailySizeBefore = -1;
    std::string dailyBefore;
};

void AppendLinesLocked(const std::string& file, const std::vector<std::string>& lines,
                       InstallChanges& changes) {
    LockFile(file);
    const int64_t before = FileSize(file);
    AppendToFile(file, TextLines(lines));
    changes.appends.push_back({file, before, FileSize(file)});
    UnlockFile(file);
}

void WriteDailyFile(InstallChanges& changes) {
    const std::string file = HostPath(HostFile::DailyRecord);
    changes.dailySizeBefore = FileSize(file);
    if (changes.dailySizeBefore >= 0) changes.dailyBefore = ReadWholeFile(file);
    CreateDailyFile();
    changes.dailyFileWritten = true;
}

// Takes each change back, newest first; says what could not be.
std::vector<std::string> GiveBack(const InstallChanges& changes) {
    std::vector<std::string> left;
    auto attempt = [&](const std::string& file, auto undo) {
        try {
            undo();
        } catch (const std::exception& failure) {
            left.push_back(file + ": " + failure.what());
        }
    };
    if (changes.dailyFileWritten) {
        const std::string file = HostPath(HostFile::DailyRecord);
        attempt(file, [&] {
            if (changes.dailySizeBefore < 0) {
                RemoveFile(file);
            } else {
                ReplaceFile(file, changes.dailyBefore);
            }
        });
    }
    for (auto a = changes.appends.rbegin(); a != changes.appends.rend(); ++a) {
        attempt(a->file, [&] {
            // Lines another node added since stay, and so do ours before them.
            if (FileSize(a->file) != a->sizeAfter) throw Failure("written to meanwhile");
            if (a->sizeBefore < 0) {
                RemoveFile(a->file);
            } else {
                TruncateFile(a->file, a->sizeBefore);
            }
        });
    }
    return left;
}

void ReportFailure(const std::string& reason, const std::vector<std::string>& left) {
    ScreenNewline();
    ScreenLine("KESTRO could not be installed:");
    ScreenLine(reason);
    if (left.empty()) {
        ScreenLine("Nothing was changed. Mend that, then type KESTRO INSTALL again.");
        return;
    }
    ScreenLine("These could not be put back as they were:");
    for (const std::string& line : left)
        ScreenLine(line);
}

[[noreturn]] void AlreadyInstalled() {
    ScreenCls();
    ScreenLocate(3, 1);
    ScreenLine("KESTRO is already installed!");
    DoorEnd();
}

// Returns once the sysop lets the module create the list; N ends the run.
void OfferToCreateList() {
    ScreenLine("A possible error has been detected.....");
    ScreenLine("The LORD file 3RDPARTY.DAT is missing...");
    ScreenLine("(KESTRO must be run from the same directory as Lord!)");
    ScreenNewline();
    ScreenLine("If we're really in your LORD directory, may we create one (Y/N)?");
    for (;;) {
        std::string key = LocalKeyWait();
        if (key == "N" || key == "n") DoorEnd();
        if (key == "Y" || key == "y") break;
    }
    // Exclusive, so a list that turned up meanwhile is read instead of lost.
    try {
        const Creation made = CreateExclusive(HostListFile(), std::string(ListHeader) + "\r\n");
        if (made == Creation::Busy)
            throw Failure("cannot create " + HostListFile() + ": refused with no file there");
        if (made == Creation::Made) {
            ScreenNewline();
            ScreenLine("Created");
        }
    } catch (const Failure& failure) {
        ReportFailure(failure.what(), {});
        throw;
    }
    ScreenCls();
}

} // namespace

void InstallModule() {
    RemoveEmptyFile(HostListFile());
    while (!FileExists(HostListFile()))
        OfferToCreateList();

    InstallChanges changes;
    try {
        // The list's marker stands from the read to the write, so that no
        // other node's write in between is lost.
        LockFile(HostListFile());
        std::vector<std::string> hostList = ReadHostList();
        if (HoldsModuleLine(hostList)) {
            UnlockFile(HostListFile());
            AlreadyInstalled();
        }
        DropBlankLines(hostList);
        hostList.push_back(ModuleLine());
        hostList.push_back(MenuLine);

        // The host's list last: only a whole install is ever seen as installed.
        AppendLinesLocked(HostPath(HostFile::News),
                          {"  `0H`2ey!", "  `0T`2hey `0F`2inally `0I`2nvented `0T`2he `0W`2heel!",
                           "`.                                `2-`0=`2-`0=`2-`0=`2-"},
                          changes);
        AppendLinesLocked(HostPath(HostFile::Tavern),
                          {"  `%Daxie:", "  `0Watch the wheel...  not me!"}, changes);
        WriteDailyFile(changes);
        WriteHostList(hostList);
        UnlockFile(HostListFile());
    } catch (const std::exception& failure) {
        ReportFailure(failure.what(), GiveBack(changes));
        throw;
    } catch (const ProgramEnd&) {
        GiveBack(changes); // a hang-up or a signal part way
        throw;
    }

    ScreenCls();
    ScreenLine("The KESTRO Lord Module has been installed into the game!");
    ScreenNewline();
    ScreenLine("Thanks for trying KESTRO, SysOp......hope your users enjoy it.");
    ScreenNewline();
    ScreenLine("And - thanks to Tobin Marr for making it possible!");
    DoorEnd();
}
