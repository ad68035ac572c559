// The built program against a caller who hangs up to play again: from the
// board on the visit counts, and a prize already won stays won, once.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

const std::string Dizzy = "You feel just a little dizzy...";

// The caller calls again the same day: the game, or the already-played screen
// that one key ends.
void CallAgain(const RealHost& real, bool refused) {
    PtyRun run(real.Dir(), real.VisitArgs());
    ASSERT_TRUE(run.Started());
    const std::string first = run.line.ReadUntil({Dizzy, Invitation}, 10);
    EXPECT_EQ(first, refused ? Dizzy : Invitation) << testing::PrintToString(run.line.seen);
    if (first == Dizzy) {
        run.line.Type("x");
        EXPECT_NE(run.line.ReadUntil({Farewell + RealBbsName}, 10), "");
        EXPECT_EQ(run.program.Finish(10), 0);
    }
}

// Lines of the caller's mail that announce a prize; the rest are the codes.
int PrizeBlocks(const std::string& mail) {
    int blocks = 0;
    for (size_t at = 0; at < mail.size(); at = mail.find("\r\n", at) + 2)
        if (mail[at] != '`') ++blocks;
    return blocks;
}

TEST(OnceADay, HangUpAtTheCardsLeavesTheDayOpenAndAtTheBoardUsesItUp) {
    struct Case {
        const char* name;
        std::string hangUpAt; // the caller drops the line once this has come
        bool recorded;
    };
    const Case cases[] = {
        {"at the cards", "Pick one, ", false},
        {"at the board", std::string(69, '\xDC'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealHost real({"Port1 = stdio"});
        {
            PtyRun run(real.Dir(), real.VisitArgs());
            ASSERT_TRUE(run.Started());
            GamePlayer player(run.line);
            ASSERT_TRUE(player.AcceptInvitation()) << player.failure;
            if (c.recorded) {
                ASSERT_TRUE(player.PickCard()) << player.failure;
            }
            ASSERT_NE(run.line.ReadUntil({c.hangUpAt}, 10), "")
                << testing::PrintToString(run.line.seen);
            run.line.Close();
            EXPECT_EQ(run.program.Finish(10), 2);
        }
        EXPECT_EQ(real.PlayedTodayRecorded(), c.recorded);
        EXPECT_EQ(real.ReadAnyCase("MAIL0.DAT"), "");
        EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
        CallAgain(real, c.recorded);
    }
}

TEST(OnceADay, HangUpAtTheVerdictsMoreKeepsThePrizeMailedOnce) {
    RealHost real({"Port1 = stdio"});
    {
        PtyRun run(real.Dir(), real.VisitArgs());
        ASSERT_TRUE(run.Started());
        GamePlayer player(run.line);
        ASSERT_TRUE(player.AcceptInvitation() && player.PickCard() && player.ChooseLetters() &&
                    player.ReachSolving() && player.AnswerAll())
            << player.failure;
        ASSERT_TRUE(player.WaitForText("A roar of approval", 20)) << player.failure;
        ASSERT_TRUE(player.WaitForText("<MORE>", 10)) << player.failure;
        run.line.Close();
        EXPECT_EQ(run.program.Finish(10), 2);
    }
    EXPECT_TRUE(real.PrizeMailed()) << real.ReadAnyCase("MAIL0.DAT");
    EXPECT_EQ(PrizeBlocks(real.ReadAnyCase("MAIL0.DAT")), 1) << real.ReadAnyCase("MAIL0.DAT");
    EXPECT_TRUE(real.PlayedTodayRecorded());
    CallAgain(real, true);
    EXPECT_EQ(PrizeBlocks(real.ReadAnyCase("MAIL0.DAT")), 1) << "the refused call pays nothing";
}

// Standard input at its end and no terminal: no key can ever come, so the
// caller is as gone as one who hung up.
TEST(OnceADay, LocalVisitWithoutAKeyboardEndsAsAHangUp) {
    RealHost real({"Port1 = stdio"});
    real.host.Write("INFO.0", DropFile(DropFields{.speed = "0"}));
    Program program(SpawnDetached(real.Dir(), {real.Program(), "LOCAL"}, {}));
    EXPECT_EQ(program.Finish(10), 2);
    EXPECT_FALSE(real.PlayedTodayRecorded());
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

} // namespace
