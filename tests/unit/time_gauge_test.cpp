/*
 * Draws the time gauge within a test round and checks characters and colours on a terminal screen.
 * One test pins the empty thermometer with its filled bulb; the other moves the clock by hand and
 * calls CountTimeout seven times, checking the count, the interval's start and the tube after
 * each. TimeGauge runs first in both, since the steps fill the tube it draws.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/time_gauge.h"
#include "tests/harness/game_phase.h"

namespace {

TEST(TimeGauge, DrawsTheThermometer) {
    PhaseRun round;
    TimeGauge();
    TermScreen screen;
    round.Show(screen);
    const CellColour frame{10, 0, false};
    EXPECT_EQ(TextAt(screen, 14, 69, 5), " \u250C\u2500\u2510 ");
    for (int row = 15; row <= 20; ++row)
        EXPECT_EQ(TextAt(screen, row, 69, 5), " \u2502 \u2502 ") << "row " << row;
    EXPECT_EQ(TextAt(screen, 21, 69, 5), "\u250C\u2518 \u2514\u2510");
    EXPECT_EQ(TextAt(screen, 22, 69, 5), "\u2502\u2588\u2588\u2588\u2502");
    EXPECT_EQ(TextAt(screen, 23, 69, 5), "\u2514\u2500\u2500\u2500\u2518");
    for (auto [row, col] : {std::pair{14, 70},
                            {14, 72},
                            {17, 70},
                            {17, 72},
                            {21, 69},
                            {21, 73},
                            {22, 69},
                            {22, 73},
                            {23, 69},
                            {23, 71}})
        EXPECT_EQ(ColourAt(screen, row, col), frame) << row << "," << col;
    // The bulb is full from the start and in the colour the tube's filling takes later, unlike the
    // frame around it.
    for (int col = 70; col <= 72; ++col)
        EXPECT_EQ(ColourAt(screen, 22, col), (CellColour{12, 0, false})) << "bulb " << col;
}

// Each of the first seven steps fills the tube one row higher and starts a
// new interval at the clock rounded to the nearest second.
TEST(TimeGauge, StepsFillTheTubeUpward) {
    PhaseRun round;
    TimeGauge();
    const struct {
        double now;
        int32_t timerStart;
    } steps[] = {{43203.2, 43203}, {43206.6, 43207}, {43209.9, 43210}, {43213.4, 43213},
                 {43216.7, 43217}, {43219.1, 43219}, {43222.8, 43223}};
    for (int k = 1; k <= 7; ++k) {
        // The clock must be set before the step that reads it. At 43206.6 the interval starts at
        // 43207, where dropping the fraction would give 43206.
        round.os.now = steps[k - 1].now;
        CountTimeout();
        EXPECT_EQ(Gauge.TimeoutCount, k);
        EXPECT_EQ(Gauge.TimerStart, steps[k - 1].timerStart) << "step " << k;
        TermScreen screen;
        round.Show(screen);
        for (int row = 14; row <= 21; ++row) {
            // Step 1 fills row 21, just above the bulb, and step 7 reaches row 15. Row 14 is
            // checked as well because the top edge must keep its line even then.
            const bool filled = row >= 22 - k;
            EXPECT_EQ(TextAt(screen, row, 71, 1), filled      ? "\u2588"
                                                  : row == 14 ? "\u2500"
                                                              : " ")
                << "step " << k << " row " << row;
            if (filled) {
                EXPECT_EQ(ColourAt(screen, row, 71), (CellColour{12, 0, false}));
            }
        }
    }
}

} // namespace
