// Plays two real visits of the built program, each on its own telnet socket
// line, and keeps the caller's screen at the moments of Shots as ANSI art:
// one visit solved, one lost by time while the letters are chosen.
//   kestro_screenshots OUT_DIR
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "game/screen_layout.h"
#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"
#include "tests/screenshots/shots.h"

namespace {

const std::string Walker = "\u263B";
const std::string FullBlock = "\u2588";
constexpr int HalfGauge = 4; // of the eight time-outs that lose the game

// A caller of the sample host's kind among warriors a sysop would recognise.
struct Visit {
    RealHost real;
    Listener listener;
    TelnetLine client;
    Program program;
    GamePlayer player;
    std::string outDir;

    explicit Visit(const std::string& out)
        : real({PortSettingFor(SocketAs::Descriptor)}, DropFields{.name = "`2Sir `0Robin",
                                                                  .first = "Robin",
                                                                  .last = "Locksley",
                                                                  .speed = "38400"}),
          client(ConnectTo(listener.port)), player(client), outDir(out) {
        real.host.Write("Player.Dat", PlayerBytes("`2Sir `0Robin", 5, 0) +
                                          PlayerBytes("Barak", 12, 0) +
                                          PlayerBytes("`%Lady `#Violet", 8, 5) +
                                          PlayerBytes("Grimwald the Old", 15, 0));
        const int accepted = listener.Accept(5);
        if (accepted < 0) return;
        program = Program(SpawnOnSocket(real, accepted, SocketAs::Descriptor));
        close(accepted);
    }

    // Until nothing more comes for a moment: the screen the caller looks at.
    void Settle() {
        const auto start = Clock::now();
        while (player.Pump(0.3) && SecondsSince(start) < 5) {
        }
    }

    bool Keep(std::string_view name) {
        std::ofstream out(outDir + "/" + std::string(name) + ".ans", std::ios::binary);
        out << AnsiArt(player.screen);
        if (!out) player.failure = "cannot write " + std::string(name) + ".ans in " + outDir;
        return static_cast<bool>(out);
    }

    bool Type(const std::string& keys) {
        if (client.Type(keys)) return true;
        player.failure = "the line closed before \"" + keys + "\"";
        return false;
    }

    bool KeepSettled(std::string_view name) {
        Settle();
        return Keep(name);
    }

    bool LeaveVisit() {
        if (!Type(" ") || !player.WaitForText(Farewell + RealBbsName, 10)) return false;
        const auto status = program.Finish(10);
        if (status == 0) return true;
        player.failure = "the visit ended with status " +
                         (status ? std::to_string(*status) : std::string("none (killed)"));
        return false;
    }

    int GaugeBlocks() const {
        int blocks = 0;
        for (int k = 1; k <= GaugeSteps; ++k)
            blocks += player.Cell(GaugeStepRow(k), GaugeTubeColumn) == FullBlock;
        return blocks;
    }
};

// Most of the way along, so the tiles behind show the letters it turned.
bool WalkerNearlyAcross(const GamePlayer& player) {
    for (int row : {TrackRow(1), TrackRow(2)})
        for (int col = 12; col <= 22; ++col)
            if (player.Cell(row, col) == Walker) return true;
    return false;
}

// Stops at the first ask that finds the gauge half full, or waits at the
// last one until it is: the gauge counts only while an ask waits, one
// time-out each interval, so it passes through half full at some ask.
bool SolveWithHalfGaugeKept(Visit& v) {
    GamePlayer& p = v.player;
    if (p.asks.empty()) {
        p.failure = "the letters chosen left no tile to ask";
        return false;
    }
    bool kept = false;
    for (size_t i = 0; i < p.asks.size(); ++i) {
        if (!p.WaitAsked(i)) return false;
        v.Settle();
        if (!kept && i + 1 == p.asks.size() &&
            !p.WaitFor([&] { return v.GaugeBlocks() >= HalfGauge; }, 40, "the gauge half full"))
            return false;
        if (!kept && v.GaugeBlocks() >= HalfGauge) {
            if (v.GaugeBlocks() != HalfGauge) {
                p.failure = "the gauge passed half full between asks\n" + p.ScreenDump();
                return false;
            }
            if (!v.KeepSettled("solving")) return false;
            kept = true;
        }
        const std::string letter(1, p.asks[i].letter);
        if (!p.Answer(i, letter, letter)) return false;
    }
    return kept;
}

bool PlaySolved(Visit& v) {
    GamePlayer& p = v.player;
    p.keepTilesHidden = true; // a board half solved, not one solved by the letters chosen
    if (!p.WaitForText("How's about it, ", 10) || !v.KeepSettled("invitation") || !v.Type("S"))
        return false;
    if (!p.WaitForText("Pick one, ", 10) || !v.KeepSettled("prize-cards") || !v.Type("L"))
        return false;
    if (!p.WaitFor([&] { return WalkerNearlyAcross(p); }, 30, "the letter-turner nearly across") ||
        !v.Keep("letter-turner"))
        return false;
    if (!p.ChooseLetters() || !p.ReachSolving() || !SolveWithHalfGaugeKept(v)) return false;
    if (!p.WaitForText("A roar of approval", 20)) return false;
    if (!p.WaitForText("<MORE>", 10) || !v.KeepSettled("outcome")) return false;
    return v.LeaveVisit();
}

bool PlayLostByTime(Visit& v) {
    GamePlayer& p = v.player;
    if (!p.AcceptInvitation() || !p.PickCard('D')) return false;
    // Three seconds a time-out, eight of them, then the spill.
    if (!p.WaitForText("Which ones ?", 30) || !p.WaitForText("Just a little too slow...", 40) ||
        !p.WaitForText("<MORE>", 10) || !v.KeepSettled("lost-by-time"))
        return false;
    return v.LeaveVisit();
}

using Play = bool (*)(Visit&);

// A solved visit may still lose to a phrase the player guessed among two of
// the same look; a new visit deals a new phrase. Each try after the first
// starts alone: a fork beside a running thread could copy a lock it holds.
std::string Retried(const std::string& outDir, Play play, std::string failures) {
    for (int attempt = 2; attempt <= 3 && !failures.empty(); ++attempt) {
        Visit visit(outDir);
        if (play(visit)) return "";
        failures += "attempt " + std::to_string(attempt) + ": " + visit.player.failure + "\n";
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kestro_screenshots OUT_DIR\n");
        return 2;
    }
    const std::string outDir = argv[1];
    // Both first tries at once, each played in its own thread, both started from this one.
    std::string solved, lost;
    {
        Visit solvedVisit(outDir), lostVisit(outDir);
        std::thread solvedPlay([&] {
            if (!PlaySolved(solvedVisit))
                solved = "attempt 1: " + solvedVisit.player.failure + "\n";
        });
        if (!PlayLostByTime(lostVisit)) lost = "attempt 1: " + lostVisit.player.failure + "\n";
        solvedPlay.join();
    }
    solved = Retried(outDir, PlaySolved, solved);
    lost = Retried(outDir, PlayLostByTime, lost);
    if (!solved.empty() || !lost.empty()) {
        std::fprintf(stderr, "%s%s", solved.c_str(), lost.c_str());
        return 1;
    }
    for (const Shot& shot : Shots)
        std::printf("%.*s.ans: %.*s\n", static_cast<int>(shot.name.size()), shot.name.data(),
                    static_cast<int>(shot.moment.size()), shot.moment.data());
    return 0;
}
