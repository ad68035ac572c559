#include <gtest/gtest.h>

#include <algorithm>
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

// The layers from the bottom up: each stands on itself and those before it.
const std::vector<std::string> Layers = {"platform", "door", "services", "host", "game", "driver"};

// Every source file of the layers, the system folders beneath platform/ too.
std::vector<fs::path> LayerFiles() {
    std::vector<fs::path> files;
    for (const std::string& subsystem : Layers)
        for (const auto& entry :
             fs::recursive_directory_iterator(fs::path(KESTRO_SOURCE_DIR) / subsystem)) {
            const fs::path& path = entry.path();
            if (path.extension() == ".h" || path.extension() == ".cpp") files.push_back(path);
        }
    return files;
}

// "platform/linux/files" for .../platform/linux/files.cpp.
std::string UnitOf(const fs::path& path) {
    return (path.lexically_relative(KESTRO_SOURCE_DIR).parent_path() / path.stem())
        .generic_string();
}

Graph IncludeGraph() {
    Graph graph;
    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\.h")");
    for (const fs::path& path : LayerFiles()) {
        const std::string unit = UnitOf(path);
        graph[unit];
        std::ifstream in(path);
        std::smatch found;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, found, include) && found[1] != unit)
                graph[unit].insert(found[1]);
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
        auto edges = graph.find(unit);
        if (edges != graph.end()) {
            for (const std::string& next : edges->second) {
                if (state[next] == 1) {
                    std::string cycle;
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
    ASSERT_GT(graph.size(), 20u) << "sources not found under " << KESTRO_SOURCE_DIR;
    for (const std::string& cycle : Cycles(graph))
        ADD_FAILURE() << cycle;
}

// A unit's layer, as its place in Layers; -1 for a folder outside them.
int LayerOf(const std::string& unit) {
    const auto at = std::find(Layers.begin(), Layers.end(), SubsystemOf(unit));
    return at == Layers.end() ? -1 : static_cast<int>(at - Layers.begin());
}

// Each include of a unit that reaches above the unit's own layer, or out of
// the layers altogether.
std::vector<std::string> EdgesUpward(const Graph& graph) {
    std::vector<std::string> upward;
    for (const auto& [unit, edges] : graph)
        for (const std::string& target : edges)
            if (LayerOf(target) < 0 || LayerOf(target) > LayerOf(unit))
                upward.push_back(unit + " includes " + target);
    return upward;
}

// The layers as one folder each: a folder's edge to another, whichever unit
// makes it.
Graph FolderGraph(const Graph& graph) {
    Graph folders;
    for (const auto& [unit, edges] : graph) {
        folders[SubsystemOf(unit)];
        for (const std::string& target : edges)
            if (SubsystemOf(target) != SubsystemOf(unit))
                folders[SubsystemOf(unit)].insert(SubsystemOf(target));
    }
    return folders;
}

TEST(IncludeGraph, EachLayerIncludesOnlyItselfAndTheLayersBelow) {
    for (const std::string& edge : EdgesUpward(IncludeGraph()))
        ADD_FAILURE() << edge;
}

TEST(IncludeGraph, HasNoCycleBetweenFolders) {
    const Graph folders = FolderGraph(IncludeGraph());
    EXPECT_EQ(folders.size(), Layers.size()) << "a layer's folder holds no source";
    for (const std::string& cycle : Cycles(folders))
        ADD_FAILURE() << cycle;
}

TEST(IncludeGraph, FindsACycleWhenThereIsOne) {
    const Graph graph = {{"door/a", {"door/b"}},
                         {"door/b", {"door/c"}},
                         {"door/c", {"door/a"}},
                         {"door/d", {"door/a"}}};
    const std::vector<std::string> cycles = Cycles(graph);
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0], "door/a -> door/b -> door/c -> door/a");
    EXPECT_TRUE(Cycles({{"door/a", {"door/b"}}, {"door/b", {}}}).empty());
}

TEST(IncludeGraph, FindsEachEdgeUpwardAndACycleOfFolders) {
    const struct {
        const char* unit;
        const char* target;
        bool upward;
    } edges[] = {
        {"door/a", "platform/b", false}, {"door/a", "door/b", false},
        {"services/a", "door/b", false}, {"services/a", "host/b", true},
        {"host/a", "services/b", false}, {"host/a", "game/b", true},
        {"game/a", "driver/b", true},    {"driver/a", "game/b", false},
        {"platform/a", "door/b", true},  {"driver/a", "tests/b", true},
    };
    for (const auto& edge : edges)
        EXPECT_EQ(EdgesUpward({{edge.unit, {edge.target}}}).size(), edge.upward ? 1u : 0u)
            << edge.unit << " includes " << edge.target;
    // No cycle between the units, one between their folders.
    const Graph units = {
        {"game/a", {"driver/b"}}, {"driver/b", {}}, {"driver/c", {"game/d"}}, {"game/d", {}}};
    EXPECT_TRUE(Cycles(units).empty());
    const std::vector<std::string> cycles = Cycles(FolderGraph(units));
    ASSERT_EQ(cycles.size(), 1u);
    EXPECT_EQ(cycles[0], "driver -> game -> driver");
}

// The system a unit is written for: "linux" or "windows" for the folders
// beneath platform/, "" for the code every system shares.
std::string SystemOf(const std::string& unit) {
    for (const char* system : {"linux", "windows"})
        if (unit.rfind(std::string("platform/") + system + "/", 0) == 0) return system;
    return "";
}

// Each include that crosses from one system's code into another's, or from
// shared code into either: the shared code must build for every system.
std::vector<std::string> EdgesAcrossSystems(const Graph& graph) {
    std::vector<std::string> across;
    for (const auto& [unit, edges] : graph)
        for (const std::string& target : edges)
            if (!SystemOf(target).empty() && SystemOf(target) != SystemOf(unit))
                across.push_back(unit + " includes " + target);
    return across;
}

TEST(IncludeGraph, EachSystemsCodeIsIncludedOnlyByItsOwn) {
    const Graph graph = IncludeGraph();
    ASSERT_TRUE(graph.count("platform/linux/files") && graph.count("platform/windows/files"))
        << "the system folders beneath platform/ were not found";
    for (const std::string& edge : EdgesAcrossSystems(graph))
        ADD_FAILURE() << edge;
    const Graph crossing = {{"platform/linux/a", {"platform/windows/b", "platform/c"}},
                            {"platform/c", {"platform/linux/a"}},
                            {"door/d", {"platform/windows/b"}},
                            {"platform/windows/e", {"platform/windows/b", "platform/c"}}};
    EXPECT_EQ(EdgesAcrossSystems(crossing).size(), 3u);
}

// An operating system's own headers are included only beneath platform/'s
// system folders: everything else builds for both systems unchanged.
TEST(IncludeGraph, OnlyASystemsFolderIncludesItsHeaders) {
    const std::regex systemHeader(
        R"(^\s*#\s*include\s*<(unistd|windows|winsock2|ws2tcpip|poll|fcntl|termios|dirent|pty|signal|sys/[a-z_]+|io|direct)\.h>)");
    for (const fs::path& path : LayerFiles()) {
        const std::string unit = UnitOf(path);
        if (!SystemOf(unit).empty()) continue;
        std::ifstream in(path);
        std::smatch found;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, found, systemHeader))
                ADD_FAILURE() << path.lexically_relative(KESTRO_SOURCE_DIR) << ": " << line;
    }
}

} // namespace
