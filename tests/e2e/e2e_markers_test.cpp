// The built program's lock markers as a peer sees them: spelled exactly as
// the host-file table spells them, and a peer's marker seen whenever it
// appears, in any letter case.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "tests/harness/game_player.h"
#include "tests/harness/notices.h"
#include "tests/harness/real_program.h"

namespace {

namespace fs = std::filesystem;

// The names made in a directory from here on.
struct MadeNames {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::set<std::string> names;
    explicit MadeNames(const std::string& dir) { inotify_add_watch(fd, dir.c_str(), IN_CREATE); }
    ~MadeNames() { close(fd); }
    void Take() {
        TakeNotices(fd, [&](const inotify_event& event) {
            if (event.len > 0) names.insert(event.name);
        });
    }
};

std::set<std::string> Markers(const std::set<std::string>& names) {
    std::set<std::string> markers;
    for (const std::string& name : names)
        if (name.back() == 'X' || name.back() == 'x') markers.insert(name);
    return markers;
}

} // namespace

// INSTALL locks the list, the news and the tavern; a visit the player file,
// the day record, the mail and, one game in three, the news: each marker is
// made under the one spelling.
TEST(Markers, EachIsMadeUnderTheSpellingOfTheHostFileTable) {
    RealHost real;
    real.host.Write("3rdparty.dat", ";Legend of the Red Dragon 3rd party data file\r\n");
    MadeNames made(real.Dir());
    {
        PtyRun install(real.Dir(), {real.Program(), "INSTALL"});
        ASSERT_TRUE(install.Started());
        install.line.Drain(0.2, 10);
        EXPECT_EQ(install.program.Finish(10), 0) << install.line.seen;
    }
    made.Take();
    EXPECT_EQ(Markers(made.names),
              (std::set<std::string>{"3rdparty.daX", "DarkBar.TXX", "LogNow.TXX"}));
    made.names.clear();
    PtyRun visit(real.Dir(), real.VisitArgs());
    ASSERT_TRUE(visit.Started());
    GamePlayer player(visit.line);
    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_EQ(visit.program.Finish(10), 0);
    made.Take();
    std::set<std::string> markers = Markers(made.names);
    markers.erase("LogNow.TXX"); // the news, when this game is announced
    EXPECT_EQ(markers, (std::set<std::string>{"KESTRO.DTX", "MAIL0.DAX", "Player.DaX"}));
}

// A peer makes the day record's marker in lower case while the caller is at
// the cards: at the board, where the day is recorded, the node waits for it,
// and goes on once the peer lets go.
TEST(Markers, APeersMarkerInAnotherCaseMadeDuringTheVisitIsWaitedFor) {
    RealHost real;
    PtyRun run(real.Dir(), real.VisitArgs());
    ASSERT_TRUE(run.Started());
    GamePlayer player(run.line);
    ASSERT_TRUE(player.AcceptInvitation()) << player.failure;
    ASSERT_NE(run.line.ReadUntil({"Pick one, "}, 10), "");
    real.host.Write("kestro.dtx", "K\r\n");
    const size_t before = run.line.seen.size();
    ASSERT_TRUE(player.PickCard()) << player.failure;
    EXPECT_NE(run.line.ReadUntil({"Waiting for file access... "}, 10, before), "")
        << testing::PrintToString(run.line.seen.substr(before));
    usleep(500000);
    fs::remove(real.host.Path("kestro.dtx"));
    EXPECT_NE(run.line.ReadUntil({std::string(69, '\xDC')}, 10), "");
    run.line.Close();
    EXPECT_EQ(run.program.Finish(10), 2);
    EXPECT_TRUE(real.PlayedTodayRecorded());
    EXPECT_FALSE(fs::exists(real.host.Path("KESTRO.DTX")));
}
