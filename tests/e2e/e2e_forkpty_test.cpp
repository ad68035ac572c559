// A BBS that hands the door a pty as its standard streams and controlling
// terminal: the line is the only terminal there is, so the caller's stream
// must carry each screen once and nothing meant for a sysop's console.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>

#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

size_t Count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size()))
        ++n;
    return n;
}

// A mirror of the console on the line would double every text; the status
// row would show up as its texts.
void ExpectEachScreenOnceWithoutStatusRow(const std::string& seen) {
    for (const char* text :
         {"Sounds of cheering erupt from the forest...", "How's about it, ", "Pick one, ",
          "points to a blank, ", "A roar of approval from the crowd of warriors...", "<MORE>",
          "Escorting you back to Other Places on "})
        EXPECT_EQ(Count(seen, text), 1U) << text;
    EXPECT_EQ(Count(seen, "on port 1 at"), 0U);
    EXPECT_EQ(Count(seen, "KESTRO 1.0"), 0U);
    EXPECT_EQ(Count(seen, "\x1b[25;"), 0U) << "nothing is placed on row 25";
}

void ExpectPrizeAndDay(const RealHost& real) {
    EXPECT_TRUE(real.PrizeMailed()) << real.ReadAnyCase("MAIL0.DAT");
    EXPECT_TRUE(real.PlayedTodayRecorded());
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

TEST(ForkptyStdio, SolvedVisitShowsEachScreenOnceAndMailsThePrize) {
    RealHost real({"Port1 = stdio"});
    PtyRun run(real.Dir(), real.VisitArgs());
    ASSERT_TRUE(run.Started());
    GamePlayer player(run.line);

    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_TRUE(player.solved) << player.phrase.line1 << "/" << player.phrase.line2;
    EXPECT_EQ(run.program.Finish(10), 0);
    run.line.Drain(0.05, 1);
    ExpectEachScreenOnceWithoutStatusRow(run.line.seen);
    ExpectPrizeAndDay(real);
}

// A BBS or wrapper that passes the drop file's full name: the words "local"
// and "install" and a full stop in its directories change nothing.
TEST(ForkptyStdio, DropFilePathOnTheCommandLineNamesTheNode) {
    RealHost real({"Port1 = stdio"});
    PtyRun run(real.Dir(), {real.Program(), "/usr/local/install/bbs.d/INFO.1"});
    ASSERT_TRUE(run.Started());
    LineEnd& line = run.line;
    ASSERT_NE(line.ReadUntil({"How's about it, "}, 10), "") << testing::PrintToString(line.seen);
    EXPECT_NE(line.ReadUntil({"Tester"}, 5, line.seen.find("How's about it, ")), "")
        << "node 1's caller";
    line.Close();
    EXPECT_EQ(run.program.Finish(5), 2) << "a hang-up";
    EXPECT_FALSE(real.host.Exists("3RDPARTY.DAT")) << "the installer ran";
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

// The README's socat line: the visit above proves the game on a pty, so this
// one goes no further than the invitation, declined, both ways through socat.
TEST(ForkptyStdio, DeclinedVisitThroughSocatExecOnAPty) {
    RealHost real({"Port1 = stdio"});
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    ChildStreams streams;
    streams.in = streams.out = ends[1];
    Program socat(SpawnDetached(
        real.Dir(), {"/usr/bin/socat", "-", "EXEC:./KESTRO.EXE 1,pty,rawer,setsid,ctty"}, streams));
    close(ends[1]);
    LineEnd line(ends[0], ends[0]);

    ASSERT_NE(line.ReadUntil({"How's about it, "}, 10), "") << line.seen;
    ASSERT_TRUE(line.Type("N"));
    ASSERT_NE(line.ReadUntil({"<MORE>"}, 10), "") << line.seen;
    ASSERT_TRUE(line.Type(" "));
    // socat ends when the program has closed its pty.
    line.ReadUntil({"never sent"}, 10);
    EXPECT_TRUE(line.closed);
    EXPECT_TRUE(socat.Finish(5).has_value());
    for (const char* text : {"Sounds of cheering erupt from the forest...", "How's about it, ",
                             "You turn your back on Tobin Marr", "<MORE>", Farewell.c_str()})
        EXPECT_EQ(Count(line.seen, text), 1U) << text;
    EXPECT_EQ(Count(line.seen, "on port 1 at"), 0U);
    EXPECT_EQ(Count(line.seen, "\x1b[25;"), 0U) << "nothing is placed on row 25";
    EXPECT_TRUE(real.PlayedTodayRecorded()) << "a declined round uses up the day";
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

} // namespace
