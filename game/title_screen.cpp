#include "game/title_screen.h"

#include <string>

#include "door/door_state.h"
#include "door/local_screen.h"
#include "door/output.h"
#include "door/printable.h"
#include "game/screen_layout.h"
#include "platform/platform.h"
#include "services/caller.h"
#include "services/version.h"

namespace {

// The status row: who is calling, then the module's name at the right.
constexpr int StatusTextColumn = 2;
constexpr int ModuleNameColumn = 65;

// "ANSI 80x25": a type the client chose is shown, never obeyed, and kept short.
std::string TerminalText(const CallerTerminal& terminal) {
    std::string text = Printable(terminal.type).substr(0, 20);
    if (terminal.width > 0 && terminal.height > 0) {
        if (!text.empty()) text += ' ';
        text += std::to_string(terminal.width) + "x" + std::to_string(terminal.height);
    }
    return text;
}

} // namespace

void DrawStatusRow() {
    // The sysop's terminal also shows the caller's screen: its colour and
    // cursor stay as the caller's output left them.
    ScreenSaveCursor();
    ScreenColour(11, 13);
    ScreenLocate(StatusRow, 1);
    ScreenPrint(std::string(ScreenColumns, ' '));
    ScreenLocate(StatusRow, StatusTextColumn);
    // Up to the module's name: the status row must never wrap, or the
    // sysop's screen would scroll.
    const std::string who = Printable(Caller.CallerFirstName + " " + Caller.CallerLastName + " (" +
                                      Caller.CallerPlainName + ") on port " + Caller.PortText +
                                      " at " + std::to_string(Door.BaudRate));
    // The caller's own terminal, once it has told: the names give way to it.
    const std::string terminal = TerminalText(Os().PortTerminal());
    const std::string after = terminal.empty() ? "" : "  " + terminal;
    const auto room = static_cast<size_t>(ModuleNameColumn - StatusTextColumn);
    ScreenPrint(who.substr(0, room - after.size()) + after);
    ScreenLocate(StatusRow, ModuleNameColumn);
    ScreenColour(10, 13);
    ScreenPrint("KESTRO " KESTRO_VERSION);
    ScreenRestoreCursor();
}

void DrawTitleScreen() {
    DoorCls();
    DrawStatusRow();
    DoorLocate(TitleRow, TitleColumn);
    DoorColour(15, 0);
    DoorPrint("KESTRO");
    DoorLocate(TitleRuleRow, EdgeColumn);
    DoorColour(10, 0);
    DoorPrint("-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
    DoorLocate(StoryRow, EdgeColumn);
    DoorColour(2, 0);
}
