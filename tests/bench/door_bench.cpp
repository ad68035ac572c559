// The figures a caller and a sysop feel, on the real platform with a pty as
// the caller's line: what a wait for a key costs, how soon a key is seen, how
// exact the short animation waits are.
//   kestro_bench [wait seconds = 30] [tick samples = 1000] [key samples = 1000]
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "door/door_state.h"
#include "door/input.h"
#include "door/keys.h"
#include "door/lifecycle.h"
#include "door/watch.h"
#include "platform/native_platform.h"
#include "tests/bench/figure.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t BenchLineSpeed = 38400;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// User and system time together, for the calling thread or the whole process as `who` says.
double CpuSeconds(int who) {
    rusage use{};
    getrusage(who, &use);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// Reads and drops whatever the program sends, so its output never blocks.
struct FarEnd {
    // -1 until Open succeeds in getting a descriptor, so the destructor knows whether there is one
    // to close.
    int master = -1;
    std::string slave;
    // Set by the destructor while the drain thread reads it, hence atomic.
    std::atomic<bool> stop{false};
    std::thread drain;

    bool Open() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        // Copied at once, as ptsname returns a buffer that a later call may overwrite.
        slave = ptsname(master);
        drain = std::thread([this] {
            char buffer[4096];
            while (!stop) {
                pollfd p{master, POLLIN, 0};
                // The 100 ms limit on poll is what lets the thread notice `stop` on a silent line;
                // without it the join in the destructor could wait forever.
                if (poll(&p, 1, 100) > 0 && read(master, buffer, sizeof buffer) < 0) break;
            }
        });
        return true;
    }
    void Type(char key) const {
        if (write(master, &key, 1) != 1) std::perror("write to the line");
    }
    ~FarEnd() {
        // The order matters: the thread is told to stop and joined before the descriptor closes,
        // so it never polls a closed or reused number.
        stop = true;
        if (drain.joinable()) drain.join();
        if (master >= 0) close(master);
    }
};

// Sorts its own copy, so the caller's samples keep their order. There must be at least one value.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank: for 1000 values and p = 0.99, 0.99 x 999 + 0.5 = 989.51, so
    // index 989 is taken.
    size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// 1. A question waiting for its key: CPU over wall time, as a share of one core.
void WaitCost(const FarEnd& line, double waitSeconds) {
    // The key comes from a second thread because this one is blocked in DoorInput and is the one
    // being measured.
    std::thread typist([&] {
        std::this_thread::sleep_for(std::chrono::duration<double>(waitSeconds));
        line.Type('x');
    });
    // RUSAGE_THREAD counts the calling thread alone, leaving out the typist and the drain; the
    // process figure below includes them.
    const double threadBefore = CpuSeconds(RUSAGE_THREAD);
    const double processBefore = CpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    std::string key;
    // If the run ends instead of returning a key, the catch lets the function go on to join the
    // typist: destroying a thread that is still joinable would terminate the bench.
    try {
        key = DoorInput();
    } catch (const ProgramEnd& end) {
        std::printf("  (the run ended with status %d)\n", end.status);
    }
    // All three readings are taken before the join, so waiting for the typist is not counted.
    const double wall = Seconds(Clock::now() - start);
    const double thread = CpuSeconds(RUSAGE_THREAD) - threadBefore;
    const double process = CpuSeconds(RUSAGE_SELF) - processBefore;
    typist.join();
    std::printf("1. DoorInput waiting %.1f s on the pty line: key \"%s\"\n", wall, key.c_str());
    // CPU over wall: 0.03 s used in a wait of 30 s is 0.1 %, within the bound.
    std::printf("   CPU of the waiting thread %.4f s = %.3f%% of one core (bound 1%%: %s)\n",
                thread, 100 * thread / wall, 100 * thread / wall < 1 ? "met" : "MISSED");
    std::printf("   CPU of the whole bench process %.4f s = %.3f%% of one core\n", process,
                100 * process / wall);
    PrintFigure("CPU over wall, the door layer waiting in DoorInput for a key, pty line "
                "(`kestro_bench`)",
                Printed("%.3f %% (%.1f ms in %.0f s)", 100 * thread / wall, thread * 1e3, wall),
                "< 1 %");
}

// A key as DoorInput's loop gets it: polls, and a short idle wait between.
std::string DoorKey() {
    for (;;) {
        std::string key = DoorInkey();
        // An empty string means no key yet, so the loop goes round again.
        if (!key.empty()) return key;
        DoorIdle(Os().Now() + 3600);
    }
}

// 2. From a key written at the far end to `receive` returning it.
void KeyLatency(const FarEnd& line, int samples, const char* label, const char* what,
                const std::function<std::string()>& receive, const char* bound) {
    // One slot for each key, filled by the typist and read by the receiving thread, hence atomic.
    std::vector<std::atomic<int64_t>> sentAt(static_cast<size_t>(samples));
    std::atomic<int> received{0};
    std::thread typist([&] {
        // A fixed seed gives the same sequence of pauses on every run, so that runs can be
        // compared.
        std::mt19937 draw(7);
        std::uniform_int_distribution<int> pauseUs(1000, 15000);
        for (int i = 0; i < samples; ++i) {
            // Key i waits until the i keys before it have been received. With one key under way at
            // a time, no latency includes time spent queued behind another.
            while (received.load() < i)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            // Keys come at any moment of the poll's wait, as a caller's do.
            std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(draw)));
            // Stamped before the write, so the slot is filled by the time the key can arrive, and
            // the cost of the write counts as part of the latency.
            sentAt[static_cast<size_t>(i)] = Clock::now().time_since_epoch().count();
            line.Type(static_cast<char>('a' + i % 26));
        }
    });
    std::vector<double> latency;
    int wrong = 0;
    for (int i = 0; i < samples; ++i) {
        const std::string key = receive();
        // Taken straight after the key arrives, before the comparison and the push can add to it.
        const int64_t now = Clock::now().time_since_epoch().count();
        // The letters repeat after 26, so sample 26 expects 'a' again. A wrong key is counted but
        // its latency is still kept.
        if (key != std::string(1, static_cast<char>('a' + i % 26))) ++wrong;
        // The difference is in the clock's own ticks; Duration and Seconds turn it into seconds,
        // and the factor 1000 into milliseconds.
        latency.push_back(Seconds(Clock::duration(now - sentAt[static_cast<size_t>(i)].load())) *
                          1000);
        // Lets the typist go on to the next key.
        received = i + 1;
    }
    typist.join();
    // Like Percentile, this needs at least one sample.
    const double worst = *std::max_element(latency.begin(), latency.end());
    std::printf("2%s. Key latency, far end to %s, %d keys (%d not the key typed):\n", label, what,
                samples, wrong);
    std::printf("   median %.3f ms, p99 %.3f ms, max %.3f ms (bound 2 ms: %s)\n",
                Percentile(latency, 0.5), Percentile(latency, 0.99), worst,
                worst < 2 ? "met" : "MISSED");
    PrintFigure(Printed("key to %s, pty line (%d keys)", what, samples),
                Printed("p50 %.3f ms, p99 %.3f ms, max %.3f ms%s", Percentile(latency, 0.5),
                        Percentile(latency, 0.99), worst,
                        wrong > 0 ? Printed(", %d keys wrong", wrong).c_str() : ""),
                bound);
}

// 3. WaitTicks(n) should last between n - 1 and n ticks, plus at most 2 ms.
void TickAccuracy(int samples) {
    const double tick = 1 / TicksPerSecond;
    std::mt19937 draw(11);
    std::uniform_real_distribution<double> phase(0, tick);
    // Starting below zero lets a good run show its margin: waits that all stay inside the bounds
    // print negative figures instead of 0.
    double worstExcess = -1, worstShort = -1;
    int outside = 0;
    for (int i = 0; i < samples; ++i) {
        const int n = 1 + i % 5;
        // Moves the start to a random point within a tick. A wait begun just before a tick
        // boundary loses almost a whole tick, which is why n - 1 ticks is the lower bound.
        std::this_thread::sleep_for(std::chrono::duration<double>(phase(draw)));
        const auto start = Clock::now();
        WaitTicks(static_cast<int16_t>(n));
        const double lasted = Seconds(Clock::now() - start);
        // Both differences are negative for a wait inside the bounds: with n = 3 and a wait of 2.4
        // ticks, excess is -0.6 and shortBy -0.4 ticks.
        const double excess = lasted - n * tick;
        const double shortBy = (n - 1) * tick - lasted;
        worstExcess = std::max(worstExcess, excess);
        worstShort = std::max(worstShort, shortBy);
        // The 2 ms allowance applies to late waits only; any shortfall under n - 1 ticks counts as
        // outside.
        if (excess > 0.002 || shortBy > 0) ++outside;
    }
    std::printf("3. WaitTicks(1..5), %d waits from random phases of a tick:\n", samples);
    std::printf("   worst excess over n ticks %+.3f ms, worst shortfall under n - 1 ticks %+.3f "
                "ms, %d outside [n - 1, n ticks + 2 ms] (%s)\n",
                worstExcess * 1000, worstShort * 1000, outside, outside == 0 ? "met" : "MISSED");
    PrintFigure(Printed("pacing of the walks and animations: WaitTicks(1..5) from random phases "
                        "of a tick (%d waits)",
                        samples),
                Printed("worst %+.3f ms over n ticks, %+.3f ms under n - 1 ticks; %d outside",
                        worstExcess * 1000, worstShort * 1000, outside),
                "n - 1 to n ticks + 2 ms");
}

} // namespace

int main(int argc, char** argv) {
    const double waitSeconds = argc > 1 ? std::atof(argv[1]) : 30;
    const int tickSamples = argc > 2 ? std::atoi(argv[2]) : 1000;
    const int keySamples = argc > 3 ? std::atoi(argv[3]) : 1000;

    NativePlatform platform;
    // Has to come before the door layer is used, since DoorKey and the calls after it go through
    // Os().
    SetPlatform(&platform);
    FarEnd line;
    if (!line.Open()) {
        std::perror("pty");
        return 1;
    }
    std::printf("Line: %s at %d bit/s\n", line.slave.c_str(), BenchLineSpeed);
    {
        // The same line read by nothing but poll() and read(): what the system
        // itself adds to a key's way, the floor under DoorInkey's figure.
        int fd = open(line.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode;
        tcgetattr(fd, &mode);
        // Without raw mode the terminal driver would hold each key back until a line end, and the
        // bare read would not see single letters.
        cfmakeraw(&mode);
        tcsetattr(fd, TCSANOW, &mode);
        // The bound is left empty because this figure is a floor to compare with, not a target.
        KeyLatency(
            line, keySamples, "a", "a bare poll() and read()",
            [fd] {
                char c = 0;
                for (;;) {
                    pollfd p{fd, POLLIN, 0};
                    // A timeout just polls again, so the loop is left only with a byte in hand.
                    if (poll(&p, 1, 28) > 0 && read(fd, &c, 1) == 1) return std::string(1, c);
                }
            },
            "");
        close(fd);
    }
    // The port is mapped and the Door values are filled in before DoorStart; the 1 here and the 1
    // in ComPort must agree.
    platform.MapPort(1, LineSetting{line.slave});
    Door.BaudRate = BenchLineSpeed;
    Door.ComPort = 1;
    Door.AnsiMode = 1;
    // A ProgramEnd thrown by DoorStart or DoorEnd ends in the empty catch, so main still reaches
    // the lines that follow and returns 0.
    try {
        SetTimeLimit(24 * 3600);
        DoorStart();
        WaitCost(line, waitSeconds);
        KeyLatency(line, keySamples, "b", "DoorInkey", DoorKey, "max < 2 ms");
        TickAccuracy(tickSamples);
        DoorEnd();
    } catch (const ProgramEnd&) {
    }
    // Cleared while the platform, a local of main, still exists, so that no pointer to it outlives
    // it.
    SetPlatform(nullptr);
    return 0;
}
