#pragma once
// Many callers at once on one host directory, each on a node and line of its
// own, while the host writes its own news and mail to the same files. Serial
// ports (ptys) serve the first nodes; the rest take the caller on standard
// input and output, a pty or a telnet socket in turn. Reports by result, for
// the test and the benchmark alike.
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/fixture.h"

struct NodeVisit {
    int node = 0;
    std::string line;    // the kind of line
    std::string failure; // the step the caller gave up at; "" when played through
    std::optional<int> status;
    std::string deal;    // the rival's story, the prizes offered and the phrase
    std::string outcome; // the prize won, or the one missed
    bool solved = false;
    double startedAt = 0;  // seconds after the first start
    double invitedAt = -1; // the invitation's arrival, after the first start; -1 never
    double seconds = 0;    // start to exit
    // Each "Waiting for file access..." to its clearing, as the caller's end
    // received them.
    std::vector<double> lockWaits;
    int lockDenials = 0; // markers taken over after the whole wait
};

struct ManyNodes {
    static constexpr int SerialNodes = 7;
    static constexpr int StdioPort = 8;

    // `stale` names markers a node that is gone left behind: each is in
    // place when the callers start.
    explicit ManyNodes(int callers, std::vector<std::string> stale = {});
    HostDir host;
    int callers;
    std::vector<std::string> staleMarkers;
    // Where the nodes run, in turn: machines that share the host's directory.
    // None: in the host's directory itself.
    std::vector<std::string> nodeDirs;
    // How long a caller waits for each step before giving up.
    double patience = 20;
    std::string playersBefore;
    std::vector<NodeVisit> visits;
    std::string hostFailure;
    long hostRounds = 0;
    double hostLongestWait = 0;
    double wallSeconds = 0;

    // Where node n runs.
    std::string DirOf(int node) const;
    // Starts every caller at once, one thread each, with the host writing
    // meanwhile; returns when every visit has ended.
    void Run();
    // What is wrong with what the visits saw and left; empty when nothing.
    std::vector<std::string> Faults() const;
    // The same, a line each: what a test shows when any is found.
    std::string FaultText() const;
    double LongestLockWait() const;
};
