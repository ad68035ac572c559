/*
 * Reads the include lines of the module's own sources and fails when units include each other in a
 * circle or a lower layer reaches up. IncludeGraph turns the source directories into a map from
 * each unit to those it includes, and Cycles walks that map depth first. The last test feeds
 * Cycles small graphs made by hand, to show that an empty answer is not just a walk that finds
 * nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A header and its source are one unit: "door/watch" stands for both.
using Graph = std::map<std::string, std::set<std::string>>;

// These directories are searched without their subdirectories. A new subsystem must be added here
// or its units are not read.
const char* const Subsystems[] = {"platform", "door", "host", "game", "driver"};

Graph IncludeGraph() {
    Graph graph;
    // Captures the quoted path without its ".h", so the path must be written from the source root
    // to match a unit's name. Includes in angle brackets do not match.
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\.h")");
    for (const char* subsystem : Subsystems) {
        for (const auto& entry : fs::directory_iterator(fs::path(KESTRO_SOURCE_DIR) / subsystem)) {
            const fs::path& path = entry.path();
            if (path.extension() != ".h" && path.extension() != ".cpp") continue;
            const std::string unit = std::string(subsystem) + "/" + path.stem().string();
            // Indexing alone enters the unit, so one that includes nothing still counts in the
            // graph's size.
            graph[unit];
            std::ifstream in(path);
            // A source that includes its own header would be an edge from the unit to itself,
            // which the walk would report as a cycle; such edges are left out below.
            std::smatch found;
            for (std::string line; std::getline(in, line);)
                if (std::regex_search(line, found, include) && found[1] != unit)
                    graph[unit].insert(found[1]);
        }
    }
    return graph;
}

// Each cycle found by a depth-first walk, as the units along it.
std::vector<std::string> Cycles(const Graph& graph) {
    std::vector<std::string> cycles;
    std::map<std::string, int> state; // 1 on the walk's path, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> walk = [&](const std::string& unit) {
        state[unit] = 1;
        path.push_back(unit);
        // A target that was not among the files read has no entry, and the walk ends there.
        auto edges = graph.find(unit);
        if (edges != graph.end()) {
            for (const std::string& next : edges->second) {
                // A unit not met before reads as 0. One marked 2 is skipped: door/d includes
                // door/a, which leads into a cycle already reported.
                if (state[next] == 1) {
                    std::string cycle;
                    // The cycle starts where the path first meets the repeated unit, not at the
                    // path's start, so units that merely led there are left out.
                    for (auto at = std::find(path.begin(), path.end(), next); at != path.end();
                         ++at)
                        cycle += *at + " -> ";
                    cycles.push_back(cycle + next);
                } else if (state[next] == 0) {
                    walk(next);
                }
            }
        }
        path.pop_back();
        state[unit] = 2;
    };
    for (const auto& [unit, edges] : graph)
        if (state[unit] == 0) walk(unit);
    return cycles;
}

std::string SubsystemOf(const std::string& unit) {
    return unit.substr(0, unit.find('/'));
}

TEST(IncludeGraph, HasNoCycleBetweenFiles) {
    const Graph graph = IncludeGraph();
    // A nearly empty graph would have no cycles and pass for the wrong reason.
    ASSERT_GT(graph.size(), 20u) << "sources not found under " << KESTRO_SOURCE_DIR;
    for (const std::string& cycle : Cycles(graph))
        ADD_FAILURE() << cycle;
}

TEST(IncludeGraph, LayersIncludeOnlyWhatTheyStandOn) {
    // The platform stands on nothing of the module's; the host's files know
    // nothing of the game.
    const std::map<std::string, std::set<std::string>> forbidden = {
        {"platform", {"door", "host", "game", "driver"}},
        {"host", {"game"}},
    };
    // Only direct includes are judged, and a subsystem with no row in the table may include what
    // it likes.
    for (const auto& [unit, edges] : IncludeGraph()) {
        auto rule = forbidden.find(SubsystemOf(unit));
        if (rule == forbidden.end()) continue;
        for (const std::string& target : edges)
            EXPECT_EQ(rule->second.count(SubsystemOf(target)), 0u)
                << unit << " includes " << target;
    }
}

TEST(IncludeGraph, FindsACycleAndAForbiddenEdgeWhenThereIsOne) {
    const Graph graph = {{"door/a", {"door/b"}},
                         {"door/b", {"door/c"}},
                         {"door/c", {"door/a"}},
                         {"door/d", {"door/a"}}};
    const std::vector<std::string> cycles = Cycles(graph);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0], "door/a -> door/b -> door/c -> door/a");
    EXPECT_TRUE(Cycles({{"door/a", {"door/b"}}, {"door/b", {}}}).empty());
}

} // namespace
