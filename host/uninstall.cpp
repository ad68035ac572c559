#include "host/uninstall.h"

#include <string>
#include <vector>

#include "door/input.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "host/module_list.h"
#include "platform/files.h"
#include "services/file_lock.h"
#include "services/host_files.h"
#include "services/plain_text.h"
#include "services/settings.h"

namespace {

// Every entry goes, each with its menu line. A module line right behind
// another is an entry of its own, not the first one's menu line, so no menu
// line is left behind to put the host's pairs out of step.
void RemoveEntries(std::vector<std::string>& hostList) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < hostList.size(); ++i) {
        if (!IsModuleLine(hostList[i])) {
            kept.push_back(hostList[i]);
            continue;
        }
        if (i + 1 < hostList.size() && !IsModuleLine(hostList[i + 1])) ++i;
    }
    hostList = kept;
}

void ConfirmRemoval() {
    ScreenCls();
    ScreenLocate(3, 1);
    ScreenPrint("Are you sure you want to remove KESTRO? (Y/N)");
    for (;;) {
        std::string key = LocalKeyWait();
        if (key == "Y" || key == "y") return;
        if (key == "N" || key == "n") {
            ScreenCls();
            DoorEnd();
        }
    }
}

// Only an answer ended with Enter counts, so input that ends halfway
// through erases nothing.
bool ErasingWanted() {
    ScreenLocate(4, 1);
    for (;;) {
        ScreenPrint("Erase KESTRO files? (Y/N)? ");
        const std::string answer = UpperCase(LocalLineInput());
        if (answer == "N") return false;
        if (answer == "Y") return true;
    }
}

// Why the file could not be erased, said on the screen too; "" when it is
// gone. The running program's own file (`aside` named): Linux lets it go
// while it runs; Windows keeps it until the program ends but lets it be
// renamed, so the game's directory holds no KESTRO.EXE and the sysop deletes
// what is left once the program has ended.
std::string EraseFile(const std::string& path, const std::string& shownName,
                      const std::string& aside = "") {
    try {
        RemoveEmptyFile(path);
        if (!FileExists(path)) {
            ScreenLine(shownName + " not found");
        } else if (aside.empty()) {
            RemoveFile(path);
            ScreenLine(shownName + " - erased");
        } else if (RemoveProgramFile(path, ProgramDir + aside)) {
            ScreenLine(shownName + " - renamed " + aside + ", as Windows keeps a running program.");
            ScreenLine("Delete " + aside + " once KESTRO has ended.");
        } else {
            ScreenLine(shownName + " - erased");
        }
        return "";
    } catch (const Failure& failure) {
        ScreenLine(shownName + " could not be erased: " + failure.what());
        return failure.what();
    }
}

} // namespace

void UninstallModule() {
    RemoveEmptyFile(HostListFile());
    if (!FileExists(HostListFile())) {
        ScreenLine("An error has been detected.....");
        ScreenLine("The LORD file 3rdParty.Dat is missing...");
        ScreenLine("(KESTRO must be run from the same directory as Lord!)");
        DoorEnd();
    }
    std::vector<std::string> hostList = ReadHostList();
    DropBlankLines(hostList);
    if (!HoldsModuleLine(hostList)) {
        ScreenLine("A small problem....");
        ScreenLine("KESTRO can't be uninstalled, 'cause it appears it isn't installed.");
        DoorEnd();
    }

    ConfirmRemoval();
    try {
        // Read again under the list's marker, which stands to the write:
        // another node may have written the list while the sysop was asked,
        // and its write must not be lost.
        LockFile(HostListFile());
        hostList = ReadHostList();
        DropBlankLines(hostList);
        RemoveEntries(hostList);
        WriteHostList(hostList);
    } catch (const Failure& failure) {
        // The list is replaced whole or not at all: nothing has changed.
        ScreenNewline();
        ScreenLine("KESTRO could not be uninstalled:");
        ScreenLine(failure.what());
        ScreenLine("Nothing was changed. Mend that, then type KESTRO UNINSTALL again.");
        throw;
    }
    UnlockFile(HostListFile());

    ScreenCls();
    ScreenLine("KESTRO has been 'disconnected' from LORD.");
    if (!ErasingWanted()) DoorEnd();
    // One line below the last answer: row 6 after a single answer, and
    // never over an earlier answer when the question was asked again.
    ScreenNewline();
    std::string left =
        EraseFile(HostPath(HostFile::DailyRecord), HostFileName(HostFile::DailyRecord));
    const std::string program = EraseFile(ProgramDir + "KESTRO.exe", "KESTRO.EXE", "KESTRO.OLD");
    if (!program.empty()) left += (left.empty() ? "" : "; ") + program;
    if (!left.empty()) throw Failure(left);
    DoorEnd();
}
