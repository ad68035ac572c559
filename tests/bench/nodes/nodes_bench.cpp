// Many callers at once on one host directory, with the host writing beside
// them: the wall time of the whole and the longest a caller waited for a
// file's lock marker.
//   kestro_nodes_bench [callers = 64]
//
// A lock wait is measured at the caller's end of the line: from the arrival
// of the module's "Waiting for file access..." to the arrival of the blanks
// that clear it. A lock found free shows nothing and costs no wait; a wait
// is at least one re-test, the first a millisecond after the first look.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "tests/bench/figure.h"
#include "tests/harness/many_nodes.h"

int main(int argc, char** argv) {
    const int callers = argc > 1 ? std::atoi(argv[1]) : 64;
    if (callers < 1 || callers > 499) {
        std::fprintf(stderr, "usage: kestro_nodes_bench [callers 1..499]\n");
        return 2;
    }
    ManyNodes nodes(callers);
    nodes.Run();

    double longestVisit = 0, sumVisits = 0, lastStart = 0;
    int waits = 0, waitingCallers = 0, solved = 0;
    std::map<std::string, int> lines;
    for (const NodeVisit& visit : nodes.visits) {
        longestVisit = std::max(longestVisit, visit.seconds);
        sumVisits += visit.seconds;
        lastStart = std::max(lastStart, visit.startedAt);
        waits += static_cast<int>(visit.lockWaits.size());
        waitingCallers += visit.lockWaits.empty() ? 0 : 1;
        solved += visit.solved ? 1 : 0;
        ++lines[visit.line];
    }
    std::printf("%d callers on one host directory\n", callers);
    for (const auto& [line, count] : lines)
        std::printf("  %3d on %s\n", count, line.c_str());
    std::printf("all started within      %8.3f s\n", lastStart);
    std::printf("wall time, all visits   %8.3f s\n", nodes.wallSeconds);
    std::printf("longest visit           %8.3f s\n", longestVisit);
    std::printf("mean visit              %8.3f s\n", sumVisits / callers);
    std::printf("solved                  %8d of %d\n", solved, callers);
    std::printf("lock waits seen         %8d, by %d callers\n", waits, waitingCallers);
    std::printf("longest lock wait       %8.3f s\n", nodes.LongestLockWait());
    std::printf("host: rounds written    %8ld\n", nodes.hostRounds);
    std::printf("host: longest wait      %8.3f s\n", nodes.hostLongestWait);
    const auto faults = nodes.Faults();
    for (const std::string& fault : faults)
        std::printf("FAULT: %s\n", fault.c_str());
    std::printf("%s\n", faults.empty() ? "every check passed" : "checks failed");
    PrintFigure(Printed("%d callers at once on one host directory beside the host's own writes "
                        "(`kestro_nodes_bench %d`)",
                        callers, callers),
                Printed("%.1f s wall, %s; longest lock wait %.2f s", nodes.wallSeconds,
                        faults.empty() ? "every check passed"
                                       : Printed("%zu faults", faults.size()).c_str(),
                        nodes.LongestLockWait()),
                "every visit, mail, news and day whole and once; no marker left");
    return faults.empty() ? 0 : 1;
}
