// The program's path from the name it was started by, as a shell finds it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/program_path.h"
#include "tests/harness/fixture.h"

namespace {

namespace fs = std::filesystem;

struct Bins {
    HostDir host;
    std::string dir = fs::canonical(host.dir).string() + "/";
    Bins() {
        for (const char* sub : {"a", "b", "c", "game"})
            fs::create_directories(host.dir / sub);
        Program("b/KESTRO.EXE");
        Program("c/KESTRO.EXE");
        host.Write("a/KESTRO.EXE", "not executable");
        fs::create_directories(host.dir / "a" / "DOOR"); // a directory is no program
        Program("game/DOOR");
        fs::create_symlink(dir + "b/KESTRO.EXE", host.dir / "game" / "KESTRO.EXE");
    }
    void Program(const std::string& name) const {
        host.Write(name, "#!/bin/sh\n");
        fs::permissions(host.Path(name), fs::perms::owner_all);
    }
};

TEST(ProgramPath, NameWithoutASlashIsSearchedAsAShellWould) {
    Bins bins;
    const std::string& d = bins.dir;
    struct Row {
        std::string name, searchPath, found;
    };
    const std::vector<Row> rows = {
        {"KESTRO.EXE", d + "b:" + d + "c", d + "b/KESTRO.EXE"},
        {"KESTRO.EXE", d + "c:" + d + "b", d + "c/KESTRO.EXE"},
        // Not executable, or a directory: the search goes on.
        {"KESTRO.EXE", d + "a:" + d + "c", d + "c/KESTRO.EXE"},
        {"DOOR", d + "a:" + d + "game", d + "game/DOOR"},
        {"KESTRO.EXE", d + "a", ""},
        {"KESTRO.EXE", "/nonexistent-dir:" + d + "game", d + "game/KESTRO.EXE"},
        // An empty entry is the current directory, at either end or between.
        {"KESTRO.EXE", d + "a:", "KESTRO.EXE"},
        {"KESTRO.EXE", ":" + d + "c", "KESTRO.EXE"},
        {"KESTRO.EXE", d + "a::" + d + "c", "KESTRO.EXE"},
        // A name with a slash is a path, never searched for.
        {"./KESTRO.EXE", d + "c", "./KESTRO.EXE"},
        {d + "c/KESTRO.EXE", "", d + "c/KESTRO.EXE"},
        {d + "a/KESTRO.EXE", d + "c", ""},
        {"", d + "c", ""},
    };
    fs::current_path(bins.host.dir / "b");
    for (const Row& row : rows)
        EXPECT_EQ(FoundOnPath(row.name, row.searchPath), row.found)
            << row.name << " in " << row.searchPath;
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
}

TEST(ProgramPath, MadeAbsoluteKeepingTheLinksOwnName) {
    Bins bins;
    const std::string& d = bins.dir;
    fs::create_directory_symlink(d + "game", bins.host.dir / "linked");
    fs::current_path(bins.host.dir / "game");
    struct Row {
        std::string path, absolute;
    };
    const std::vector<Row> rows = {
        // The link in the game's directory serves that game, not its target's.
        {"./KESTRO.EXE", d + "game/KESTRO.EXE"},
        {"KESTRO.EXE", d + "game/KESTRO.EXE"},
        {"../game/KESTRO.EXE", d + "game/KESTRO.EXE"},
        {d + "linked/KESTRO.EXE", d + "game/KESTRO.EXE"},
        {"/KESTRO.EXE", "/KESTRO.EXE"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(AbsoluteKeepingName(row.path), row.absolute) << row.path;
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path(), ignored);
}

TEST(ProgramPath, ArgvZeroThatNamesAnotherFileGivesWayToTheRunningOne) {
    Bins bins;
    const std::string running = fs::read_symlink("/proc/self/exe").string();
    fs::create_symlink(running, bins.host.dir / "game" / "runner");
    struct Row {
        std::string startedAs, path;
    };
    std::vector<Row> rows = {
        // A starter that passes a name of its own, or another program's path.
        {"no-such-program-anywhere", running},
        {bins.dir + "c/KESTRO.EXE", running},
        {"", running},
    };
    // Under qemu-user /proc/self/exe reads as this program's path but is the
    // emulator's own file to stat, so no argv[0] can be seen to be this
    // program there: the link is tried on real machines only.
    struct stat program = {};
    struct stat proc = {};
    if (::stat(running.c_str(), &program) == 0 && ::stat("/proc/self/exe", &proc) == 0 &&
        program.st_dev == proc.st_dev && program.st_ino == proc.st_ino)
        rows.push_back({bins.dir + "game/runner", bins.dir + "game/runner"});
    for (const Row& row : rows)
        EXPECT_EQ(StartedProgramPath(row.startedAs), row.path) << row.startedAs;
}

} // namespace
