// Many callers at once on one game directory shared by two machines over
// sshfs, the host writing on the server's own disk: each machine's ssh runs
// in a network namespace of its own, its link to the server's namespace
// delayed both ways (vde_switch and wirefilter: kernels without netem have
// no other delay). The wall time, how late the last caller was invited, and
// the longest lock wait.
//   kestro_shared_bench [callers = 64] [one-way delay of machine 1, ms = 2] [of machine 2 = 10]
//
// Needs root, FUSE, sshd, sshfs, ip, vde_switch and wirefilter; without the
// last two the links are not delayed, and the report says so. A lock wait is
// measured at the caller's end, as kestro_nodes_bench measures it.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/bench/figure.h"
#include "tests/harness/many_nodes.h"
#include "tests/harness/ssh_share.h"

namespace {

std::vector<std::string> In(const std::string& space) {
    return {ProgramNamed("ip"), "netns", "exec", space};
}

// Two machines' namespaces, each wired to the server's through a namespace
// of its own where the delay sits: machine, veth, bridge, tap, vde hub,
// wirefilter, tap, bridge, veth, server.
struct Network {
    std::string work;
    std::string server;
    std::vector<std::string> machines, wires, addresses;
    std::vector<Program> delays; // vde_switch and wirefilter of each wire
    std::vector<int> holds;      // their standard input, open until the end
    std::string failure;
    bool delayed = false;

    bool Run(const std::vector<std::string>& argv) {
        if (!failure.empty()) return false;
        failure = RunToEnd(work, argv, work + "/ip.log");
        return failure.empty();
    }
    bool Ip(const std::string& space, const std::string& command) {
        std::vector<std::string> argv = {ProgramNamed("ip"), "-n", space};
        std::stringstream words(command);
        std::string word;
        while (words >> word)
            argv.push_back(word);
        return Run(argv);
    }
    void Start(const std::string& space, const std::vector<std::string>& argv) {
        int input[2];
        if (pipe(input) != 0) return;
        ChildStreams streams;
        streams.in = input[0];
        std::vector<std::string> all = In(space);
        all.insert(all.end(), argv.begin(), argv.end());
        delays.emplace_back(SpawnDetached(work, all, streams));
        close(input[0]);
        holds.push_back(input[1]);
    }

    Network(const std::string& dir, const std::vector<int>& delayMs) : work(dir) {
        const std::string tag = std::to_string(getpid());
        server = "ks" + tag;
        delayed = !ProgramNamed("vde_switch").empty() && !ProgramNamed("wirefilter").empty();
        Run({ProgramNamed("ip"), "netns", "add", server});
        Ip(server, "link set lo up");
        for (size_t i = 0; i < delayMs.size(); ++i) {
            const std::string n = std::to_string(i + 1);
            const std::string machine = "km" + n + "-" + tag, wire = "kw" + n + "-" + tag;
            const std::string net = "10.199." + n + ".";
            machines.push_back(machine);
            wires.push_back(wire);
            addresses.push_back(net + "1");
            for (const std::string& space : {machine, wire}) {
                Run({ProgramNamed("ip"), "netns", "add", space});
                Ip(space, "link set lo up");
            }
            Ip(wire, "link add name wm type veth peer name m" + n + " netns " + machine);
            Ip(wire, "link add name ws type veth peer name s" + n + " netns " + server);
            Ip(machine, "addr add " + net + "2/24 dev m" + n);
            Ip(machine, "link set m" + n + " up");
            Ip(server, "addr add " + net + "1/24 dev s" + n);
            Ip(server, "link set s" + n + " up");
            if (!delayed) {
                Ip(wire, "link add name br type bridge");
                Ip(wire, "link set wm master br");
                Ip(wire, "link set ws master br");
                for (const char* link : {"wm", "ws", "br"})
                    Ip(wire, std::string("link set ") + link + " up");
                continue;
            }
            Ip(wire, "tuntap add name ta mode tap");
            Ip(wire, "tuntap add name tb mode tap");
            Ip(wire, "link add name b1 type bridge");
            Ip(wire, "link add name b0 type bridge");
            Ip(wire, "link set wm master b1");
            Ip(wire, "link set ta master b1");
            Ip(wire, "link set tb master b0");
            Ip(wire, "link set ws master b0");
            for (const char* link : {"wm", "ws", "ta", "tb", "b0", "b1"})
                Ip(wire, std::string("link set ") + link + " up");
            const std::string hub = work + "/hub" + n;
            Start(wire, {ProgramNamed("vde_switch"), "--hub", "--tap", "ta", "--sock", hub});
            for (int wait = 0; wait < 500 && access((hub + "/ctl").c_str(), F_OK) != 0; ++wait)
                usleep(10000);
            Start(wire, {ProgramNamed("wirefilter"), "-v", hub + ":tap://tb", "-d",
                         std::to_string(delayMs[i])});
        }
    }
    ~Network() {
        for (Program& delay : delays)
            delay.Signal(SIGTERM);
        for (Program& delay : delays)
            delay.Finish(5);
        for (int hold : holds)
            close(hold);
        failure.clear();
        for (const std::string& space : wires)
            Run({ProgramNamed("ip"), "netns", "del", space});
        for (const std::string& space : machines)
            Run({ProgramNamed("ip"), "netns", "del", space});
        Run({ProgramNamed("ip"), "netns", "del", server});
    }
    // The mean round trip from machine i to the server, in ms, once the
    // link has carried its first packets; -1 when none came back.
    double RoundTrip(size_t i) {
        std::vector<std::string> warm = In(machines[i]);
        for (const std::string& word : {ProgramNamed("ping"), std::string("-q"), std::string("-c3"),
                                        std::string("-W5"), addresses[i]})
            warm.push_back(word);
        RunToEnd(work, warm, work + "/ping.log");
        std::vector<std::string> argv = In(machines[i]);
        for (const std::string& word : {ProgramNamed("ping"), std::string("-q"), std::string("-c5"),
                                        std::string("-i0.2"), addresses[i]})
            argv.push_back(word);
        if (!RunToEnd(work, argv, work + "/ping.log").empty()) return -1;
        std::ifstream in(work + "/ping.log");
        std::string line;
        double min = 0, avg = -1;
        while (std::getline(in, line))
            if (line.find("rtt") == 0)
                std::sscanf(line.c_str(), "rtt min/avg/max/mdev = %lf/%lf", &min, &avg);
        return avg;
    }
};

} // namespace

int main(int argc, char** argv) {
    // A caller's keys to a node that has ended are a fault to report, not
    // the end of the benchmark.
    signal(SIGPIPE, SIG_IGN);
    const int callers = argc > 1 ? std::atoi(argv[1]) : 64;
    std::vector<int> delayMs = {argc > 2 ? std::atoi(argv[2]) : 2,
                                argc > 3 ? std::atoi(argv[3]) : 10};
    if (callers < 2 || callers > 499) {
        std::fprintf(stderr, "usage: kestro_shared_bench [callers 2..499] [delay ms] [delay ms]\n");
        return 2;
    }
    const std::string figure =
        Printed("%d callers at once, half on each of two machines sharing the game directory over "
                "sshfs (`kestro_shared_bench %d`)",
                callers, callers);
    const std::string bound = "every caller invited within 60 s of the start; lock waits under 2 s";
    std::string missing = ShareMissing();
    if (missing.empty() && ProgramNamed("ip").empty()) missing = "no ip (Debian's iproute2)";
    if (missing.empty() && ProgramNamed("ping").empty())
        missing = "no ping (Debian's iputils-ping)";
    if (!missing.empty()) {
        std::printf("not measured: %s\n", missing.c_str());
        PrintFigure(figure, "not measured here: " + missing, bound);
        return 0;
    }

    char dir[] = "/tmp/kestro-net-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    auto network = std::make_unique<Network>(dir, delayMs);
    if (!network->failure.empty()) {
        std::printf("no network: %s\n", network->failure.c_str());
        return 1;
    }
    std::string links =
        network->delayed ? "links of" : "links not delayed (no vde_switch and wirefilter)";
    for (size_t i = 0; i < delayMs.size(); ++i)
        links += Printed("%s %.1f ms", i == 0 ? "" : " and", network->RoundTrip(i));
    links += " round trip";

    ManyNodes nodes(callers, {"KESTRO.DTX"});
    // Each caller waits as long as it takes: what is measured is how long.
    nodes.patience = 300;
    ShareSetup setup;
    setup.serverPrefix = In(network->server);
    setup.listen = "0.0.0.0";
    setup.localProgram = KESTRO_EXE;
    setup.routes.clear();
    for (size_t i = 0; i < delayMs.size(); ++i)
        setup.routes.push_back({In(network->machines[i]), network->addresses[i]});
    int status = 1;
    {
        SshShare share(nodes.host.dir.string(), setup);
        if (!share.failure.empty()) {
            std::printf("no share: %s\n", share.failure.c_str());
        } else {
            nodes.nodeDirs = share.mounts;
            nodes.Run();
            status = 0;
        }
    }
    network.reset();
    std::string removeWork = std::string("rm -rf '") + dir + "'";
    if (std::system(removeWork.c_str()) != 0) std::printf("%s left behind\n", dir);
    if (status != 0) return status;

    double lastInvited = 0, longestVisit = 0;
    int neverInvited = 0, waitingCallers = 0;
    for (const NodeVisit& visit : nodes.visits) {
        if (visit.invitedAt < 0) ++neverInvited;
        lastInvited = std::max(lastInvited, visit.invitedAt);
        longestVisit = std::max(longestVisit, visit.seconds);
        waitingCallers += visit.lockWaits.empty() ? 0 : 1;
    }
    std::printf("%d callers on %zu machines, %s\n", callers, delayMs.size(), links.c_str());
    std::printf("wall time, all visits   %8.3f s\n", nodes.wallSeconds);
    std::printf("last caller invited at  %8.3f s%s\n", lastInvited,
                neverInvited ? Printed(" (%d never were)", neverInvited).c_str() : "");
    std::printf("longest visit           %8.3f s\n", longestVisit);
    std::printf("callers who waited      %8d\n", waitingCallers);
    std::printf("longest lock wait       %8.3f s\n", nodes.LongestLockWait());
    // Each machine's share of it: a slower link must not mean callers left behind.
    for (size_t m = 0; m < delayMs.size(); ++m) {
        double invited = 0, wait = 0;
        int never = 0;
        for (const NodeVisit& visit : nodes.visits) {
            if (static_cast<size_t>(visit.node) % delayMs.size() != m) continue;
            if (visit.invitedAt < 0) ++never;
            invited = std::max(invited, visit.invitedAt);
            for (double w : visit.lockWaits)
                wait = std::max(wait, w);
        }
        std::printf("machine %zu: last invited at %.3f s%s, longest lock wait %.3f s\n", m + 1,
                    invited, never ? Printed(" (%d never were)", never).c_str() : "", wait);
    }
    std::printf("host: rounds written    %8ld, longest wait %.3f s\n", nodes.hostRounds,
                nodes.hostLongestWait);
    const auto faults = nodes.Faults();
    for (const std::string& fault : faults)
        std::printf("FAULT: %s\n", fault.c_str());
    std::printf("%s\n", faults.empty() ? "every check passed" : "checks failed");
    PrintFigure(
        figure,
        Printed("%s; %.1f s wall, last caller invited at %.1f s, longest lock wait %.2f s; %s",
                links.c_str(), nodes.wallSeconds, lastInvited, nodes.LongestLockWait(),
                faults.empty() ? "every check passed"
                               : Printed("%zu faults", faults.size()).c_str()),
        bound);
    return faults.empty() ? 0 : 1;
}
