// The game's directory on a file system without hard links, as on a USB stick
// or a memory card: exFAT (through FUSE) and FAT on a loop device. Markers
// let one node in at a time all the same, and the built program
// installs and plays a whole visit there. Needs root, loop devices and, for
// exFAT, FUSE; skipped with the reason otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "services/file_lock.h"
#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

namespace fs = std::filesystem;

struct VolumeKind {
    const char* name;
    const char* format; // formats {image}
    const char* mount;  // mounts {device} at {dir}
    const char* packages;
};

void PrintTo(const VolumeKind& kind, std::ostream* out) {
    *out << kind.name;
}

const VolumeKind ExFat = {"exFAT", "mkfs.exfat {image}", "mount.exfat-fuse {device} {dir}",
                          "exfatprogs and exfat-fuse"};
const VolumeKind Fat = {"FAT", "mkfs.vfat {image}", "mount -t vfat {device} {dir}", "dosfstools"};

// A shell command's status, with what it said in `said`.
int Shell(const std::string& command, std::string* said = nullptr) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string out;
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    const int status = pclose(pipe);
    if (said) *said = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Filled(std::string text, const std::map<std::string, std::string>& values) {
    for (const auto& [name, value] : values)
        for (size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, name.size(), value);
    return text;
}

// A new file system of that kind on a loop device, mounted at `dir`, with the
// files `dir` held moved onto it; `skip` says why there is none.
struct LoopVolume {
    std::string dir;
    std::string skip;
    std::string image;
    std::string device;
    bool mounted = false;

    LoopVolume(const VolumeKind& kind, const std::string& at) : dir(at) {
        if (geteuid() != 0) {
            skip = "a loop device needs root";
            return;
        }
        if (std::string(kind.name) == "exFAT" && access("/dev/fuse", R_OK | W_OK) != 0) {
            skip = "no /dev/fuse";
            return;
        }
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) {
                std::string content;
                FILE* in = std::fopen(entry.path().c_str(), "rb");
                char buffer[65536];
                size_t got;
                while (in && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
                    content.append(buffer, got);
                if (in) std::fclose(in);
                files[entry.path().filename().string()] = content;
            }
        // FUSE mounts on an empty directory only.
        for (const auto& [name, content] : files)
            fs::remove(dir + "/" + name);
        image = dir + ".img";
        std::string said;
        if (Shell("truncate -s 32M " + image) != 0 ||
            Shell(Filled(kind.format, {{"{image}", image}}), &said) != 0) {
            skip = std::string("cannot make the ") + kind.name + " file system (" + kind.packages +
                   "): " + said;
            return;
        }
        if (Shell("losetup -f --show " + image, &said) != 0) {
            skip = "no loop device: " + said;
            return;
        }
        device = said.substr(0, said.find('\n'));
        if (Shell(Filled(kind.mount, {{"{device}", device}, {"{dir}", dir}}), &said) != 0) {
            skip = std::string("cannot mount ") + kind.name + " (" + kind.packages + "): " + said;
            return;
        }
        mounted = true;
        for (const auto& [name, content] : files) {
            FILE* out = std::fopen((dir + "/" + name).c_str(), "wb");
            if (out) {
                std::fwrite(content.data(), 1, content.size(), out);
                std::fclose(out);
            }
        }
    }
    ~LoopVolume() {
        if (mounted) {
            // A FUSE daemon may still be letting go of its last file.
            for (int attempt = 0; attempt < 50 && Shell("umount " + dir) != 0; ++attempt)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!device.empty()) Shell("losetup -d " + device);
        if (!image.empty()) std::remove(image.c_str());
    }
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;
};

#define SKIP_WITHOUT(volume)                                                                       \
    if (!(volume).mounted) GTEST_SKIP() << (volume).skip

// Lock markers and temporary files a run left in the directory.
std::vector<std::string> LeftBehind(const std::string& dir) {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.back() == 'X' || name.back() == 'x' || name.ends_with(".new"))
            left.push_back(name);
    }
    return left;
}

class RemovableDisk : public ::testing::TestWithParam<VolumeKind> {};

// Nodes taking one file's marker in turn, each round inside for a moment:
// never two inside at once. With no file to queue on, as nodes of several
// machines meet at the marker alone, each by a path of its own; with one, as
// the nodes of a machine queue first; and with a stale marker standing at the
// start, which one of them takes over.
TEST_P(RemovableDisk, MarkersLetOneNodeInAtATime) {
    struct Case {
        const char* what;
        bool queue;
        bool stale;
    };
    for (const Case c : {Case{"markers alone", false, false}, Case{"queued", true, false},
                         Case{"queued at a stale marker", true, true}}) {
        SCOPED_TRACE(c.what);
        HostDir host;
        LoopVolume volume(GetParam(), host.dir.string());
        SKIP_WITHOUT(volume);
        if (c.queue) host.Write("Shared.DAT", "records");
        if (c.stale) host.Write("Shared.DAX", "K\r\n");
        const std::string inside = host.Path("inside");
        constexpr int Nodes = 4;
        const auto began = std::chrono::steady_clock::now();
        const auto statuses = AllAtOnce(Nodes, [&](int n) {
            FakePlatform os;
            os.sleepForReal = true;
            SetPlatform(&os);
            const std::string alias = host.dir.string() + ".node" + std::to_string(n);
            fs::create_directory_symlink(host.dir, alias);
            const std::string file = alias + "/Shared.DAT";
            int status = 0;
            try {
                for (int round = 0; round < 30 && status == 0; ++round) {
                    LockFile(file);
                    // The kernel's own exclusive create tells two nodes inside apart.
                    const int fd =
                        open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                    if (fd < 0) status = 1;
                    close(fd);
                    std::this_thread::sleep_for(std::chrono::microseconds(300));
                    unlink(inside.c_str());
                    UnlockFile(file);
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            } catch (const Failure&) {
                status = 2;
            }
            ReleaseHeldLocks(); // as every run ends
            fs::remove(alias);
            return status;
        });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_EQ(statuses, std::vector<int>(Nodes, 0))
            << "1: two inside at once; 2: a file failure";
        EXPECT_EQ(LeftBehind(host.dir.string()), std::vector<std::string>{});
        if (c.stale) {
            EXPECT_LT(seconds, 3.0 + 20) << "one take-over, not one for each";
        }
    }
}

// The sysop's INSTALL, then a caller's whole visit, with the program and the
// game on the stick; the check says how markers are made there.
TEST_P(RemovableDisk, InstallAndAWholeVisitWork) {
    RealHost real({"Port1 = stdio"});
    real.host.Write("3RDPARTY.DAT", ";Legend of the Red Dragon 3rd party data file\r\n");
    LoopVolume volume(GetParam(), real.Dir());
    SKIP_WITHOUT(volume);
    std::error_code ignored; // FAT keeps no modes: every file may be run there
    fs::permissions(real.Program(), fs::perms::owner_all, fs::perm_options::add, ignored);

    std::string said;
    Shell("cd " + real.Dir() + " && ./KESTRO.EXE --check", &said);
    EXPECT_NE(said.find("lock markers       exclusive creates work in " + real.Dir() + "/"),
              std::string::npos)
        << said;
    EXPECT_EQ(LeftBehind(real.Dir()), std::vector<std::string>{}) << "the check's tries went";

    {
        PtyRun install(real.Dir(), {real.Program(), "INSTALL"});
        ASSERT_TRUE(install.Started());
        install.line.Drain(0.2, 10);
        EXPECT_EQ(install.program.Finish(10), 0) << install.line.seen;
    }
    EXPECT_NE(real.ReadAnyCase("3RDPARTY.DAT").find("KESTRO.EXE *"), std::string::npos);
    EXPECT_NE(real.ReadAnyCase("LogNow.TXT").find("`2nvented"), std::string::npos);
    EXPECT_EQ(real.ReadAnyCase("KESTRO.DTE").size(), 2000U);

    PtyRun visit(real.Dir(), real.VisitArgs());
    ASSERT_TRUE(visit.Started());
    GamePlayer player(visit.line);
    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_EQ(visit.program.Finish(10), 0);
    EXPECT_TRUE(real.PrizeMailed()) << real.ReadAnyCase("MAIL0.DAT");
    EXPECT_TRUE(real.PlayedTodayRecorded());
    EXPECT_EQ(real.ReadAnyCase("DEBUG.MUL"), "");
    EXPECT_EQ(LeftBehind(real.Dir()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Disks, RemovableDisk, ::testing::Values(ExFat, Fat),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
