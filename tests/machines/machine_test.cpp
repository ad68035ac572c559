// Each KESTRO.EXE of the release archive on its own machine: the one for
// this machine natively, the others through qemu-user. As a sysop would meet
// it: the version, INSTALL from a script, the check, and a whole visit on a
// pty and on a telnet socket. KESTRO_RELEASE names the unpacked archive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "services/version.h"
#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

namespace fs = std::filesystem;

struct Machine {
    const char* name;     // linux-<name>/ in the archive
    const char* emulator; // "" when it is this machine
};

const Machine Machines[] = {
    {"x86_64", ""},
    {"i386", "qemu-i386-static"},
    {"aarch64", "qemu-aarch64-static"},
    {"armhf", "qemu-arm-static"},
};

std::string MachineName(const testing::TestParamInfo<Machine>& info) {
    return info.param.name;
}

std::string FindEmulator(const std::string& name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/"})
        if (access((std::string(dir) + name).c_str(), X_OK) == 0) return std::string(dir) + name;
    return "";
}

class OnItsMachine : public testing::TestWithParam<Machine> {
  protected:
    std::string binary; // in the unpacked archive
    std::string emulator;

    void SetUp() override {
        const char* release = std::getenv("KESTRO_RELEASE");
        ASSERT_NE(release, nullptr) << "KESTRO_RELEASE names the unpacked archive: make test-dist";
        binary = std::string(release) + "/linux-" + GetParam().name + "/KESTRO.EXE";
        ASSERT_TRUE(fs::exists(binary)) << binary;
        if (*GetParam().emulator != '\0') {
            emulator = FindEmulator(GetParam().emulator);
            ASSERT_FALSE(emulator.empty())
                << GetParam().emulator << ": apt-get install qemu-user-static";
        }
    }

    // The program in `dir` started as its machine runs it.
    std::vector<std::string> Argv(const std::string& dir,
                                  const std::vector<std::string>& args) const {
        std::vector<std::string> argv;
        if (!emulator.empty()) argv.push_back(emulator);
        argv.push_back(dir + "KESTRO.EXE");
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    void PutProgram(const std::string& dir) const {
        fs::copy_file(binary, dir + "KESTRO.EXE", fs::copy_options::overwrite_existing);
    }
};

TEST_P(OnItsMachine, VersionInstallFromAScriptAndCheck) {
    HostDir host;
    const std::string dir = fs::canonical(host.dir).string() + "/";
    ASSERT_EQ(RunToEnd(dir, {LORDHOST_EXE, "sample", dir}, 30).status, 0);
    ASSERT_EQ(RunToEnd(dir, {LORDHOST_EXE, "thirdparty", dir}, 30).status, 0);
    PutProgram(dir);

    const RunOutput version = RunToEnd(dir, Argv(dir, {"--version"}), 30);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string(VersionLine) + "\n");

    const RunOutput install = RunToEnd(dir, Argv(dir, {"INSTALL"}), 30);
    EXPECT_EQ(install.status, 0) << install.out;
    EXPECT_NE(host.Read("3RDPARTY.DAT").find(dir + "KESTRO.EXE *"), std::string::npos);
    // 500 records of 1 January 1995 (day 34700), low byte first whatever the
    // machine's own order.
    std::string days;
    for (int i = 0; i < 500; ++i)
        days += DayBytes(34700);
    EXPECT_EQ(host.Read("KESTRO.DTE"), days);
    EXPECT_NE(
        host.Read("LogNow.TXT").find("`0T`2hey `0F`2inally `0I`2nvented `0T`2he `0W`2heel!\r\n"),
        std::string::npos);

    const RunOutput check = RunToEnd(dir, Argv(dir, {"--check"}), 30);
    EXPECT_EQ(check.status, 0) << check.out;
    for (const char* line :
         {"\nPlayer.Dat         8 records\n", "\nKESTRO.DTE         500 records\n",
          "\n3RDPARTY.DAT       holds the host entry\n", "\nthe setup is sound\n"})
        EXPECT_NE(check.out.find(line), std::string::npos) << line << "in:\n" << check.out;
    EXPECT_FALSE(host.Exists("DEBUG.MUL")) << host.Read("DEBUG.MUL");
}

void ExpectPrizeAndDay(const RealHost& real) {
    EXPECT_TRUE(real.PrizeMailed()) << real.ReadAnyCase("MAIL0.DAT");
    EXPECT_TRUE(real.PlayedTodayRecorded()) << "today's number, low byte first";
    EXPECT_FALSE(real.host.Exists("DEBUG.MUL")) << real.ErrorLog();
}

TEST_P(OnItsMachine, WholeVisitOnAPty) {
    RealHost real({"Port1 = stdio"});
    const std::string dir = real.Dir() + "/";
    PutProgram(dir);
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    // The pty is the program's standard streams but not its controlling
    // terminal: qemu-user answers TIOCGSID with a wrong session, so under it
    // the program could not tell its own terminal from the sysop's.
    ChildStreams streams;
    streams.in = streams.out = slave;
    Program program(SpawnDetached(real.Dir(), Argv(dir, {"1"}), streams));
    close(slave);
    LineEnd line(master, master);
    GamePlayer player(line);

    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_TRUE(player.solved);
    EXPECT_EQ(program.Finish(15), 0);
    ExpectPrizeAndDay(real);
}

TEST_P(OnItsMachine, WholeVisitOnATelnetSocket) {
    RealHost real({"Port1 = stdio", "Telnet = yes"});
    const std::string dir = real.Dir() + "/";
    PutProgram(dir);
    Listener listener;
    ASSERT_GT(listener.port, 0);
    TelnetLine client(ConnectTo(listener.port));
    const int accepted = listener.Accept(5);
    ASSERT_GE(accepted, 0);
    ChildStreams streams;
    streams.in = streams.out = accepted;
    Program program(SpawnDetached(real.Dir(), Argv(dir, {"1"}), streams));
    close(accepted);
    GamePlayer player(client);

    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_TRUE(player.solved);
    EXPECT_EQ(program.Finish(15), 0);
    EXPECT_NE(client.raw.find(Iac(WILL, OptEcho)), std::string::npos) << "telnet on the socket";
    ExpectPrizeAndDay(real);
}

INSTANTIATE_TEST_SUITE_P(Release, OnItsMachine, testing::ValuesIn(Machines), MachineName);

} // namespace
