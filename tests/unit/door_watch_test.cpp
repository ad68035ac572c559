/*
 * Tests what ends a run from inside the door functions, namely a lost carrier, the time limit and
 * the idle limit, and how pauses and tick waits behave beside them. Time is os.now on the fake
 * platform, counted in seconds, and scripted keys and hang-ups fall due on that clock. EndStatus
 * runs an action and gives the status it ended the run with, or nullopt if the action simply
 * returned. Because an ended run leaves its state behind, tests that end several runs reset Door,
 * and some of them os, before each row. The last test checks the centring used for the carrier
 * notice.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "door/centre_text.h"
#include "door/input.h"
#include "door/keys.h"
#include "door/local_screen.h"
#include "door/output.h"
#include "tests/harness/door_fixture.h"
#include "tests/harness/screen.h"

namespace {

struct DoorWatch : DoorTest {};

const std::string Notice = "(**CARRIER DROPPED**)";

TEST_F(DoorWatch, CarrierLossShowsTheNoticeLocallyAndEndsTheRun) {
    struct Row {
        const char* name;
        std::function<void()> action;
    };
    std::string key;
    const Row rows[] = {
        {"DoorPrint", [] { DoorPrint("hello"); }},
        {"DoorNewline", [] { DoorNewline(); }},
        {"DoorCls", [] { DoorCls(); }},
        {"DoorLocate", [] { DoorLocate(3, 12); }},
        {"DoorInkey", [] { DoorInkey(); }},
        {"DoorInput", [] { DoorInput(); }},
        {"PauseSeconds", [] { PauseSeconds(2); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row before this one ended its run with the carrier lost, so both are put back before
        // a new call is set up.
        Door = DoorState{};
        os.carrierLost = false;
        RemoteCall(true);
        ClearCapture();
        ScreenColour(7, 1); // the notice keeps the background it finds
        os.carrierLost = true;
        EXPECT_EQ(EndStatus(row.action), EndHangUp);
        // Nothing is sent once the carrier is gone, neither the action's own output nor the
        // notice.
        EXPECT_EQ(os.line, "");
        EXPECT_FALSE(os.portOpen);

        TermScreen screen;
        Feed(screen, os.local + "X"); // shows the colour left behind
        // Row 1 is empty even for DoorPrint("hello"), so the loss is noticed before the text
        // reaches the console.
        EXPECT_EQ(RowText(screen, 1), "");
        EXPECT_EQ(RowText(screen, 2), std::string(29, ' ') + Notice);
        // The notice has 21 characters after 29 spaces, so columns 30 and 50 are its first and
        // last.
        EXPECT_EQ(ColourAt(screen, 2, 30), (CellColour{12, 1, false}));
        EXPECT_EQ(ColourAt(screen, 2, 50), (CellColour{12, 1, false}));
        EXPECT_EQ(RowText(screen, 3), "X");
        EXPECT_EQ(ColourAt(screen, 3, 1).fg, 7);
    }
}

TEST_F(DoorWatch, CarrierLostInTheMiddleOfATextStopsAtTheNextByte) {
    RemoteCall(true);
    ClearCapture();
    // The carrier goes after three bytes, so "abc" is sent and "d" is not.
    os.dropAfterBytes = 3;
    EXPECT_EQ(EndStatus([] { DoorPrint("abcdef"); }), EndHangUp);
    EXPECT_EQ(os.line, "abc");
    EXPECT_NE(os.local.find(Notice), std::string::npos);
}

TEST_F(DoorWatch, TimeExpiredAtAQuestion) {
    for (bool ansi : {true, false}) {
        SCOPED_TRACE(ansi ? "ANSI" : "plain");
        Door = DoorState{};
        os.now = 43200;
        RemoteCall(ansi);
        SetTimeLimit(10);
        ClearCapture();
        // The status row, which the notice removes.
        ScreenColour(11, 13);
        ScreenLocate(25, 1);
        ScreenPrint(std::string(80, ' '));
        ScreenLocate(25, 2);
        ScreenPrint("Tester on port 1");
        ScreenColour(7, 0);
        ScreenLocate(3, 1);

        EXPECT_EQ(EndStatus([] { DoorInput(); }), EndTimeLimit);
        const std::string words = ansi ? Esc + "[0;1;5;31;40mTime Has EXPIRED" + Esc + "[0m"
                                       : std::string("Time Has EXPIRED");
        // From row 3 the two line ends lead to row 5, where the words appear, and the two after
        // them to row 7. The screen checks below rely on this.
        EXPECT_EQ(os.line, " \r\n\r\n" + words + "\r\n\r\n");
        // Ten seconds to the limit, then a pause of about two.
        EXPECT_GE(os.now, 43211.5);
        // The window leaves room for a pause that is counted from a rounded start, 1.5 to 2.5
        // seconds, and for about one clock tick on top.
        EXPECT_LE(os.now, 43212.6);
        EXPECT_FALSE(os.portOpen);

        TermScreen screen;
        Feed(screen, os.local);
        EXPECT_EQ(RowText(screen, 5), "Time Has EXPIRED");
        // The third value is blink. A plain caller gets no colour sequence, so the words keep
        // colour 7 and stand still.
        EXPECT_EQ(ColourAt(screen, 5, 1), (CellColour{ansi ? 12 : 7, 0, ansi}));
        EXPECT_EQ(RowText(screen, 25), "");
        // A row of spaces also reads as empty text, so only the background shows that the bar
        // itself is gone, here at both of its ends.
        EXPECT_EQ(ColourAt(screen, 25, 1).bg, 0);
        EXPECT_EQ(ColourAt(screen, 25, 80).bg, 0);
        EXPECT_EQ(CursorAt(screen), std::make_pair(7, 1));
    }
}

TEST_F(DoorWatch, TimeIsWatchedOnlyAtAQuestion) {
    RemoteCall(true);
    SetTimeLimit(1);
    // Four seconds past the limit already, yet none of the calls below may end the run.
    os.now += 5;
    EXPECT_EQ(EndStatus([] {
                  DoorInkey();
                  DoorPrint("still here");
                  PauseSeconds(1);
                  WaitTicks(2);
              }),
              std::nullopt);
    // A key is ready at once, but the expired limit still wins over it.
    os.LineKeyAt(os.now, "y");
    EXPECT_EQ(EndStatus([] { DoorInput(); }), EndTimeLimit);
}

TEST_F(DoorWatch, IdleQuestionEndsAsTheTimeLimitDoesWithItsOwnLine) {
    struct Row {
        int minutes;
        const char* words;
        double ends; // seconds after the question began, before the pause
    };
    // Each ending has the same status and layout and differs only in its words and its moment. One
    // minute is written in the singular. With an idle limit of 0 the time limit is what ends the
    // question, after 3600 seconds.
    const Row rows[] = {
        {2, "No key for 2 minutes... back to the game you go.", 120},
        {1, "No key for 1 minute... back to the game you go.", 60},
        // None: the caller's hour.
        {0, "Time Has EXPIRED", 3600},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.minutes);
        Door = DoorState{};
        os = FakePlatform{};
        os.now = 43200;
        RemoteCall(true);
        SetIdleLimit(row.minutes);
        ClearCapture();
        EXPECT_EQ(EndStatus([] { DoorInput(); }), EndTimeLimit);
        EXPECT_EQ(os.line, " \r\n\r\n" + Esc + "[0;1;5;31;40m" + row.words + Esc + "[0m\r\n\r\n");
        // The moment the words were sent is used because os.now also includes the pause that
        // follows them.
        const double told = os.TimeOf(row.words);
        EXPECT_GE(told - 43200, row.ends - 1 / TicksPerSecond); // the clock reads whole ticks
        EXPECT_LT(told - 43200, row.ends + 0.1);
        EXPECT_FALSE(os.portOpen);
    }
}

// The limit is the wait of one question: time spent elsewhere, in the timed
// phases or the pauses, does not count towards it.
TEST_F(DoorWatch, IdleIsCountedFromTheQuestionsStartOnly) {
    RemoteCall(true);
    SetIdleLimit(1);
    const double start = os.now;
    EXPECT_EQ(EndStatus([&] {
                  // Three hundred seconds is five times the idle limit, and none of it is spent in
                  // DoorInput.
                  while (os.now < start + 300) {
                      DoorInkey();
                      PauseSeconds(5);
                  }
              }),
              std::nullopt);
    const double asked = os.now;
    // One second before the limit, so the first question is still answered.
    os.LineKeyAt(asked + 59, "q");
    std::string key;
    EXPECT_EQ(EndStatus([&] { key = DoorInput(); }), std::nullopt);
    EXPECT_EQ(key, "q");
    EXPECT_EQ(EndStatus([] { DoorInput(); }), EndTimeLimit);
    // The second question gets a full minute of its own: 59 + 60 seconds from the first. A count
    // carried over would have ended it after one second.
    EXPECT_GE(os.now - asked, 59 + 60);
}

TEST_F(DoorWatch, PauseEndsAtTheRoundedStartPlusItsSecondsAndSwallowsKeys) {
    struct Row {
        double start;
        int seconds;
        double lasts; // from n - 0.5 to n + 0.5, as the start rounds
    };
    // The start is rounded to a whole second and the seconds are added to that. From 43200.4 the
    // pause ends at 43200 + 2, after 1.6 seconds; from 43200.6 it ends at 43201 + 2, after 2.4.
    // The start at 86399.7 rounds up to 86400, so that pause runs across the end of a day's
    // seconds. Zero seconds returns at once.
    const Row rows[] = {{43200.0, 2, 2.0}, {43200.4, 2, 1.6}, {43200.6, 2, 2.4},
                        {86399.7, 2, 2.3}, {43200.3, 5, 4.7}, {43200.3, 0, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.start);
        Door = DoorState{};
        os = FakePlatform{};
        os.now = row.start;
        RemoteCall(true);
        os.LineKeyAt(row.start + 0.4, "a");
        os.KeyAt(row.start + 0.45, "b");
        // Due long after the longest pause here, so this key must still be waiting when the pause
        // is over.
        os.LineKeyAt(row.start + 30, "c");
        PauseSeconds(static_cast<int16_t>(row.seconds));
        const double lasted = os.now - row.start;
        EXPECT_GE(lasted, row.lasts - 1e-6);
        EXPECT_LE(lasted, row.lasts + 1 / TicksPerSecond);
        // A pause of zero seconds is over before "a" and "b" fall due, so there is nothing
        // swallowed to check.
        if (row.seconds > 0) {
            EXPECT_TRUE(os.localKeys.empty());
            ASSERT_EQ(os.lineKeys.size(), 1u);
            EXPECT_EQ(os.lineKeys.front().bytes, "c");
        }
    }
}

TEST_F(DoorWatch, HangUpDuringAPauseEndsItAtOnce) {
    RemoteCall(true);
    const double start = os.now;
    os.dropAtTime = start + 0.5;
    EXPECT_EQ(EndStatus([] { PauseSeconds(3); }), EndHangUp);
    // The hang-up comes at 0.5, so the pause has a tenth of a second to notice it.
    EXPECT_LT(os.now - start, 0.6);
    EXPECT_NE(os.local.find(Notice), std::string::npos);
}

TEST_F(DoorWatch, WaitTicksLastsBetweenOneTickLessAndItsCount) {
    RemoteCall(true);
    // No carrier test and no key test happen while ticks are waited out.
    os.carrierLost = true;
    os.KeyAt(0, "k");
    const int counts[] = {-3, 0, 1, 2, 5, 36};
    const double phases[] = {0.0, 0.25, 0.5, 0.999};
    int64_t tick = 786000;
    for (int n : counts) {
        for (double phase : phases) {
            SCOPED_TRACE(testing::Message() << n << " ticks from phase " << phase);
            // A hundred ticks is more than the longest wait of 36, so the clock never has to step
            // back between cases.
            tick += 100;
            os.now = (static_cast<double>(tick) + phase) / TicksPerSecond;
            const double start = os.now;
            const int64_t startTick = TickCount();
            // Confirms that the start fell in the intended tick despite the division, since the
            // bounds below depend on its phase.
            ASSERT_EQ(startTick, tick);
            WaitTicks(static_cast<int16_t>(n));
            const double lasted = (os.now - start) * TicksPerSecond;
            if (n <= 0) {
                EXPECT_EQ(os.now, start);
                continue;
            }
            // The wait counts tick changes, and the first may come almost at once. One tick from
            // phase 0.999 lasts only 0.001 of a tick, from phase 0 a whole one. The small margin
            // is for floating-point rounding.
            EXPECT_GE(lasted, n - 1 - 1e-5);
            EXPECT_LE(lasted, n + 1e-5);
            EXPECT_EQ(TickCount() - startTick, n);
        }
    }
    // The key was due from the start and is still there, so none of the waits read it.
    EXPECT_EQ(os.localKeys.size(), 1u);
}

TEST(DoorCentre, PadsToTheMiddleOfTheLine) {
    struct Row {
        std::string text;
        size_t pad;
    };
    // The padding is 39 less half the visible length, rounded down: 21 characters give 39 - 10 =
    // 29. A colour code and its selector take no room, nor does a lone code byte at the end, so
    // those rows count as three characters. Text too long for the line gets no padding.
    const Row rows[] = {{Notice, 29},
                        {"", 39},
                        {"a", 39},
                        {"ab", 38},
                        {"\x03"
                         "1abc",
                         38},
                        {"abc\x03", 38},
                        {std::string(78, 'x'), 0},
                        {std::string(80, 'x'), 0}};
    for (const Row& row : rows) {
        std::string centred = CentreText(row.text);
        EXPECT_EQ(centred, std::string(row.pad, ' ') + row.text) << row.text.size();
    }
}

} // namespace
