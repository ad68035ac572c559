#include "host/install.h"

#include <string>
#include <vector>

#include "door/input.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "driver/daily_record.h"
#include "driver/file_lock.h"
#include "driver/settings.h"
#include "host/module_list.h"
#include "platform/files.h"

namespace {

const char* const ListHeader = ";Legend of the Red Dragon 3rd party data file";

void AppendLinesLocked(const std::string& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    LockFile(file);
    AppendToFile(file, text);
    UnlockFile(file);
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
    CreateExclusive(ProgramDir + "3RDPARTY.DAT", std::string(ListHeader) + "\r\n");
    ScreenNewline();
    ScreenLine("Created");
    ScreenCls();
}

} // namespace

void InstallModule() {
    while (!FileExists(HostListFile()))
        OfferToCreateList();

    std::vector<std::string> hostList = ReadHostList();
    if (HoldsModuleLine(hostList)) AlreadyInstalled();
    DropBlankLines(hostList);
    hostList.push_back(ModuleLine());
    hostList.push_back(MenuLine);
    LockFile(HostListFile());
    WriteHostList(hostList);
    UnlockFile(HostListFile());

    AppendLinesLocked(ProgramDir + "LogNow.TXT",
                      {"  `0H`2ey!", "  `0T`2hey `0F`2inally `0I`2nvented `0T`2he `0W`2heel!",
                       "`.                                `2-`0=`2-`0=`2-`0=`2-"});
    AppendLinesLocked(ProgramDir + "DarkBar.TXT",
                      {"  `%Daxie:", "  `0Watch the wheel...  not me!"});
    CreateDailyFile();

    ScreenCls();
    ScreenLine("The KESTRO Lord Module has been installed into the game!");
    ScreenNewline();
    ScreenLine("Thanks for trying KESTRO, SysOp......hope your users enjoy it.");
    ScreenNewline();
    ScreenLine("And - thanks to Tobin Marr for making it possible!");
    DoorEnd();
}
