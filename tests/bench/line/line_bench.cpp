// What a caller on a telnet socket line feels, with the real program:
// (a) a key typed while solving to its letter on the tile, (b) the CPU a
// visit costs while it idles, to the end of the caller's time at a question
// and through the timed letter choice to the loss by time, (c) exec to the
// first byte of the title, (d) the peak memory of those visits.
//   kestro_line_bench [games = 3] [idle seconds = 30] [starts = 50]
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bench/figure.h"
#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

// A node is a process of its own: 64 callers at once within 256 MiB.
constexpr const char* PeakMemoryBound = "< 4 MiB";

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t at =
        std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    return v[at];
}

double CpuSeconds(const rusage& use) {
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

struct Call {
    RealHost real;
    Listener listener;
    TelnetLine client;
    Program program;
    explicit Call(const DropFields& caller = DropFields{.speed = "38400"})
        : real({PortSettingFor(SocketAs::Descriptor)}, caller), client(ConnectTo(listener.port)) {
        const int accepted = listener.Accept(5);
        if (accepted < 0) return;
        program = Program(SpawnOnSocket(real, accepted, SocketAs::Descriptor));
        close(accepted);
    }
};

// The largest resident set of the visits measured, in kilobytes.
struct PeakMemory {
    long kilobytes = 0;
    int visits = 0;
    void Take(const Program& ended) {
        if (ended.usage.ru_maxrss <= 0) return; // never started
        kilobytes = std::max(kilobytes, ended.usage.ru_maxrss);
        ++visits;
    }
    double MiB() const { return static_cast<double>(kilobytes) / 1024; }
};

std::vector<double> EchoTimes(int games, PeakMemory& peak) {
    std::vector<double> all;
    for (int g = 0; g < games; ++g) {
        Call call;
        GamePlayer player(call.client);
        player.keepTilesHidden = true; // more tiles asked, more samples
        if (!player.PlayToSolved())
            std::fprintf(stderr, "game %d: %s\n", g, player.failure.c_str());
        call.program.Finish(10);
        peak.Take(call.program);
        all.insert(all.end(), player.echoSeconds.begin(), player.echoSeconds.end());
    }
    return all;
}

// The CPU a visit used over its wall time, read when it has ended.
struct CpuShare {
    bool ended = false;
    int status = -1;
    double cpu = 0, wall = 0;
};

CpuShare ShareOf(Call& call, double finishSeconds, PeakMemory& peak) {
    CpuShare share;
    const auto ended = call.program.Finish(finishSeconds);
    peak.Take(call.program);
    share.wall = SecondsSince(call.program.started);
    share.cpu = CpuSeconds(call.program.usage);
    share.ended = ended.has_value();
    share.status = ended.value_or(-1);
    return share;
}

// The caller answers nothing; the visit ends when the caller's time is up.
CpuShare IdleShare(double seconds, PeakMemory& peak) {
    char minutes[32];
    std::snprintf(minutes, sizeof minutes, "%g", seconds / 60);
    Call call(DropFields{.minutes = minutes, .speed = "38400"});
    if (call.program.pid <= 0) return {};
    while (!call.client.closed && SecondsSince(call.program.started) < seconds + 30)
        call.client.Receive(1);
    return ShareOf(call, 5, peak);
}

// The caller accepts and picks a card, then lets the gauge run out during the
// letter choice; a key at the <MORE> of the loss ends the visit.
CpuShare GaugeLossShare(PeakMemory& peak) {
    Call call;
    if (call.program.pid <= 0) return {};
    GamePlayer player(call.client);
    if (!player.AcceptInvitation() || !player.PickCard() || !player.WaitForText("<MORE>", 120)) {
        std::fprintf(stderr, "gauge loss: %s\n", player.failure.c_str());
        return {};
    }
    call.client.Type("x");
    return ShareOf(call, 10, peak);
}

void ShareFigure(const std::string& figure, const CpuShare& share) {
    PrintFigure(figure,
                share.ended && share.wall > 0
                    ? Printed("%.3f %% (%.1f ms in %.0f s)", 100 * share.cpu / share.wall,
                              share.cpu * 1e3, share.wall)
                    : std::string("the run did not end"),
                "< 0.05 %");
}

void PrintShare(const std::string& what, const CpuShare& share) {
    const std::string label =
        share.ended ? "CPU/wall " + what + " (status " + std::to_string(share.status) + ")"
                    : "CPU/wall " + what + ": the run did not end";
    std::printf("%-44s %9.4f%% %10s %10s %8s\n", label.c_str(),
                share.wall > 0 ? 100 * share.cpu / share.wall : 0.0, "", "", "<0.05%");
    std::printf("%-44s   cpu %.3f ms over %.3f s\n", "", share.cpu * 1e3, share.wall);
}

std::vector<double> StartTimes(int starts) {
    std::vector<double> all;
    // The program's own start: the encoding question would wait for the
    // caller's terminal first.
    RealHost real({PortSettingFor(SocketAs::Descriptor), "LineEncoding = cp437"});
    for (int i = 0; i < starts; ++i) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) break;
        const auto start = Clock::now();
        Program program(SpawnOnSocket(real, ends[1], SocketAs::Descriptor));
        close(ends[1]);
        TelnetLine line(ends[0]);
        while (line.seen.empty() && !line.closed && SecondsSince(start) < 5)
            line.Receive(5);
        all.push_back(SecondsSince(start));
        program.Signal(SIGTERM);
        program.Finish(2);
    }
    return all;
}

} // namespace

int main(int argc, char** argv) {
    const int games = argc > 1 ? std::atoi(argv[1]) : 3;
    const double idle = argc > 2 ? std::atof(argv[2]) : 30;
    const int starts = argc > 3 ? std::atoi(argv[3]) : 50;

    PeakMemory peak;
    const std::vector<double> echo = EchoTimes(games, peak);
    const CpuShare idled = IdleShare(idle, peak);
    const CpuShare lost = GaugeLossShare(peak);
    const std::vector<double> start = StartTimes(starts);

    std::printf("%-44s %10s %10s %10s %8s\n", "figure", "p50", "p95", "max", "target");
    std::printf("%-44s %8.3fms %8.3fms %8.3fms %8s\n",
                ("key to echo on the tile (" + std::to_string(echo.size()) + " keys)").c_str(),
                Percentile(echo, 0.5) * 1e3, Percentile(echo, 0.95) * 1e3,
                Percentile(echo, 1.0) * 1e3, "p95<0.5ms");
    PrintShare("idling to time-out", idled);
    PrintShare("idling to the loss by time", lost);
    std::printf(
        "%-44s %8.3fms %8.3fms %8.3fms %8s\n",
        ("exec to the title's first byte (" + std::to_string(start.size()) + " starts)").c_str(),
        Percentile(start, 0.5) * 1e3, Percentile(start, 0.95) * 1e3, Percentile(start, 1.0) * 1e3,
        "p50<5ms");
    std::printf("%-44s %8.1fMiB\n", "peak memory (max RSS) of the visits", peak.MiB());

    PrintFigure(Printed("key to its echo on the tile, telnet socket line, while solving "
                        "(`kestro_line_bench`, %zu keys)",
                        echo.size()),
                Printed("p50 %.3f ms, p95 %.3f ms, max %.3f ms", Percentile(echo, 0.5) * 1e3,
                        Percentile(echo, 0.95) * 1e3, Percentile(echo, 1.0) * 1e3),
                "p95 < 0.5 ms");
    ShareFigure("CPU over wall, a visit idling at a question until the caller's time is up, "
                "socket line",
                idled);
    ShareFigure("CPU over wall, a visit idling through the letter choice to the loss by time, "
                "socket line",
                lost);
    PrintFigure(Printed("exec to the title's first byte on the line (%zu starts)", start.size()),
                Printed("p50 %.1f ms, p95 %.1f ms", Percentile(start, 0.5) * 1e3,
                        Percentile(start, 0.95) * 1e3),
                "p50 < 5 ms");
    PrintFigure(Printed("peak memory of `KESTRO.EXE`, the largest resident set of the %d visits "
                        "above",
                        peak.visits),
                Printed("%.1f MiB", peak.MiB()), PeakMemoryBound);
    return 0;
}
