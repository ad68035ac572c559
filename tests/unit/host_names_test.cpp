// Names come from the host's files and the drop file, which any player can
// fill: they are shown in their host colours, never obeyed by a terminal,
// and never run past the screen's edge.
#include <gtest/gtest.h>

#include <string>

#include "door/door_state.h"
#include "game/game_state.h"
#include "game/news_mail.h"
#include "game/rival.h"
#include "host/text.h"
#include "tests/harness/game_phase.h"

namespace {

// Clears the screen, sets the window title, rings the bell and picks a door
// colour; a drop file's field ends at a line end, Player.Dat's does not.
const std::string Hostile = "\x1b[2J\x1b]0;pw\x07\x03\x35\x08\x7f";
const std::string HostileLine = Hostile + "\r\n";

bool ObeyableBytesIn(const std::string& bytes) {
    return bytes.find("\x1b]") != std::string::npos || bytes.find('\x07') != std::string::npos ||
           bytes.find('\x03') != std::string::npos || bytes.find('\x7f') != std::string::npos;
}

TEST(HostNames, ControlBytesAreDroppedAndHostColoursKept) {
    struct Row {
        std::string name;
        std::string shown;
        int fg;
    };
    const Row rows[] = {
        {"`4Evil" + HostileLine + "Doer", "Evil[2J]0;pw5Doer", 4},
        {"Evil" + HostileLine + "Doer", "Evil[2J]0;pw5Doer", 2},
        {"`4\x1b`2Dark\x1b[31m", "Dark[31m", 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        PhaseRun run;
        GameState game;
        game.RivalName = row.name;
        ScriptDrawsUpTo(Deal{}.Monster(1).Damage(1));
        TellRivalStory(game);
        EXPECT_FALSE(ObeyableBytesIn(run.os.line));
        EXPECT_FALSE(ObeyableBytesIn(run.os.local));
        TermScreen screen;
        Feed(screen, run.os.line);
        EXPECT_EQ(RowText(screen, 1), std::string(34, ' ') + "KESTRO") << "not cleared";
        EXPECT_EQ(RowText(screen, 5).substr(0, row.shown.size()), row.shown);
        EXPECT_EQ(ColourAt(screen, 5, 1).fg, row.fg);
    }
}

TEST(HostNames, LongNamesStopAtTheScreensEdge) {
    const std::string longName = "`4" + std::string(120, 'W');
    PhaseRun run(PlayerBytes("`2Tester", 5, 0), DropFields{.name = longName, .speed = "38400"});
    run.os.LineKeyAt(0, "s");
    GameState game;
    InviteCaller(game);
    TermScreen screen;
    Feed(screen, run.os.line);
    EXPECT_EQ(RowText(screen, 23), "How's about it, " + std::string(64, 'W'));
    EXPECT_EQ(RowText(screen, 24), "") << "the name wrapped";
    EXPECT_EQ(RowText(screen, 5), "Sounds of cheering erupt from the forest...") << "scrolled";
}

TEST(HostNames, StatusRowShowsTheCallerWithoutControlsOnOneRow) {
    PhaseRun run(PlayerBytes("`2Tester", 5, 0),
                 DropFields{.name = "`2Sly" + Hostile,
                            .first = "F" + Hostile + std::string(70, 'f'),
                            .last = "L",
                            .speed = "38400"});
    EXPECT_FALSE(ObeyableBytesIn(run.os.local));
    TermScreen screen;
    Feed(screen, run.os.local);
    const std::string row = RowText(screen, 25);
    ASSERT_EQ(row.size(), 74u) << row;
    EXPECT_EQ(row.substr(0, 14), " F[2J]0;pw5fff");
    EXPECT_EQ(row.substr(64), "KESTRO 1.0");
    EXPECT_EQ(RowText(screen, 1), "") << "the sysop's screen did not scroll";
}

// A telnet client's window size and terminal type join the row once it has
// told them; the type is the client's to choose, so it passes the same gate.
TEST(HostNames, StatusRowShowsTheCallersTerminalOnceItHasTold) {
    const std::string who = " Test Er (Tester) on port 1 at 38400";
    const struct {
        CallerTerminal terminal;
        std::string first; // the drop file's first name
        std::string shown; // row 25 up to the module's name, blanks trimmed
    } rows[] = {
        {{80, 25, "ANSI"}, "Test", who + "  ANSI 80x25"},
        {{0, 0, "xterm-256color"}, "Test", who + "  xterm-256color"},
        {{132, 50, ""}, "Test", who + "  132x50"},
        {{0, 25, ""}, "Test", who},
        {{80, 25, Hostile + std::string(30, 't')}, "Test", who + "  [2J]0;pw5ttttttttttt 80x25"},
        {{65535, 65535, "VT100"},
         std::string(70, 'f'),
         " " + std::string(44, 'f') + "  VT100 65535x65535"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        PhaseRun run(PlayerBytes("`2Tester", 5, 0),
                     DropFields{.first = row.first, .speed = "38400"});
        const std::string before = run.os.local;
        run.os.terminal = row.terminal;
        DrawTitleScreen();
        EXPECT_FALSE(ObeyableBytesIn(run.os.local.substr(before.size())));
        TermScreen screen;
        Feed(screen, run.os.local);
        const std::string text = RowText(screen, 25);
        ASSERT_EQ(text.substr(64), "KESTRO 1.0") << text;
        const std::string left = text.substr(0, 64);
        EXPECT_EQ(left.substr(0, left.find_last_not_of(' ') + 1), row.shown);
    }
}

TEST(HostNames, FilesGetTheNameAsRead) {
    const std::string name = "`2Sly" + Hostile;
    PhaseRun run(PlayerBytes("`2Tester", 5, 0), DropFields{.name = name, .speed = "38400"});
    AppendNews(true);
    EXPECT_NE(run.host.Read("LogNow.TXT").find("  " + name + " `2did well"), std::string::npos);
}

} // namespace
