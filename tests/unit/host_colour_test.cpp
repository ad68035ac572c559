// The host's colour codes as a caller sees them: a grave accent and a
// selector pick the foreground of what follows.
#include <gtest/gtest.h>

#include <string>

#include "door/door_state.h"
#include "door/output.h"
#include "host/text.h"
#include "tests/harness/game_phase.h"

namespace {

struct Selector {
    char code;
    int fg; // -1: no colour, what was set before stays
};

const Selector Selectors[] = {
    {'1', 1},  {'2', 2},  {'3', 3},  {'4', 4},  {'5', 5},  {'6', 6},  {'7', 7},
    {'8', 8},  {'9', 9},  {'0', 10}, {'!', 11}, {'@', 12}, {'#', 13}, {'$', 14},
    {'%', 15}, {'a', -1}, {'`', -1}, {' ', -1}, {'^', -1}, {'&', -1}, {'\x03', -1},
};

TEST(HostColourCodes, EachSelectorPicksItsColour) {
    for (const Selector& s : Selectors) {
        SCOPED_TRACE(std::string("selector ") + s.code);
        EXPECT_EQ(HostColour(s.code), s.fg);
        PhaseRun run;
        DoorColour(12, 0);
        DoorPrint("a");
        // After a code of no colour, the last one set stays.
        PrintHostName(std::string("`3b`") + s.code + "c", 2);
        TermScreen screen;
        Feed(screen, run.os.line);
        EXPECT_EQ(TextAt(screen, 1, 1, 3), "abc");
        EXPECT_EQ(ColourAt(screen, 1, 2).fg, 3);
        EXPECT_EQ(ColourAt(screen, 1, 3), (CellColour{s.fg < 0 ? 3 : s.fg, 0, false}));
    }
}

TEST(HostColourCodes, NameOfNoKnownCodeKeepsTheColourBefore) {
    PhaseRun run;
    DoorColour(14, 0);
    PrintHostName("`zName", 1);
    TermScreen screen;
    Feed(screen, run.os.line);
    EXPECT_EQ(TextAt(screen, 1, 1, 4), "Name");
    EXPECT_EQ(ColourAt(screen, 1, 1).fg, 14);
}

} // namespace
