// The file services met by processes of their own (a limit on a file's
// size as a full disk, nodes writing at once) and by what only POSIX puts in
// a file's place (a FIFO, a socket): Linux alone.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_facts.h"
#include "platform/files.h"
#include "tests/harness/fixture.h"

TEST(Files, AnAppendThatRunsOutOfSpaceLeavesTheFileAsItWas) {
    HostDir host;
    const std::string before(90, 'x');
    host.Write("LogNow.TXT", before);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file size limit fails the write part way, as a full disk would.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            AppendToFile(host.Path("LogNow.TXT"), std::string(30, 'n') + "\r\n");
        } catch (const Failure&) {
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure is reported";
    EXPECT_EQ(host.Read("LogNow.TXT"), before);
}

// Nodes on the same directory, or on machines sharing it, each write beside
// the file under a name of their own.
TEST(Files, ReplacesFromManyProcessesAtOnceNeverClash) {
    HostDir host;
    const std::string file = host.Path("KESTRO.DTE");
    host.Write("KESTRO.DTE", "before");
    const auto statuses = AllAtOnce(8, [&](int n) {
        try {
            for (int round = 0; round < 100; ++round)
                ReplaceFile(file, "written by " + std::to_string(n) + "\r\n");
        } catch (const Failure&) {
            return 1;
        }
        return 0;
    });
    EXPECT_EQ(statuses, std::vector<int>(8, 0));
    const std::string after = host.Read("KESTRO.DTE");
    EXPECT_TRUE(after.starts_with("written by ") && after.ends_with("\r\n")) << after;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(host.dir),
                            std::filesystem::directory_iterator()),
              1)
        << "nothing left beside it";
}

TEST(Files, ATemporaryNameHoldsTheMachineAndTheProcess) {
    HostDir host;
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A disk that takes no more: the failure names the file being written.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1, 1};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string said = "no failure";
        try {
            ReplaceFile(host.Path("KESTRO.DTE"), "records");
        } catch (const Failure& failure) {
            said = failure.what();
        }
        const std::string line = std::to_string(getpid()) + " " + said;
        _exit(write(report[1], line.data(), line.size()) > 0 ? 0 : 1);
    }
    close(report[1]);
    char buffer[1024];
    const ssize_t got = read(report[0], buffer, sizeof buffer);
    close(report[0]);
    waitpid(child, nullptr, 0);
    ASSERT_GT(got, 0);
    const std::string line(buffer, static_cast<size_t>(got));
    const std::string pid = line.substr(0, line.find(' '));
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    // The machine's name as every file system takes it: letters, digits, '-'.
    std::string machine;
    for (const char* c = name; *c != '\0' && machine.size() < 24; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '-') machine += *c;
    const std::string expected = host.Path("KESTRO.DTE") + "." + machine + "-" + pid + "-";
    EXPECT_NE(line.find("cannot write " + expected), std::string::npos) << line;
    EXPECT_NE(line.find(".new: File too large"), std::string::npos) << line;
    EXPECT_FALSE(host.Exists("KESTRO.DTE"));
}

// Nodes that found the same stale marker take it over at the same moment:
// exactly one of them removes it, and none removes a marker made since.
TEST(Files, OfManyRemovingTheSameStaleFileAtOnceExactlyOneSucceeds) {
    HostDir host;
    const std::string file = host.Path("Player.DaX");
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        host.Write("Player.DaX", "K\r\n");
        const FileStamp stale = StampOf(file);
        const auto statuses = AllAtOnce(6, [&](int) { return RemoveIfUnchanged(file, stale); });
        ASSERT_EQ(std::count(statuses.begin(), statuses.end(), 1), 1);
        EXPECT_FALSE(host.Exists("Player.DaX"));
        host.Write("Player.DaX", "K\r\n");
        EXPECT_FALSE(RemoveIfUnchanged(file, stale)) << "a marker made since stays";
        EXPECT_TRUE(host.Exists("Player.DaX"));
        std::filesystem::remove(file);
    }
}

// What stands in a file's place, as a visit judges it at its start and as the
// write itself would refuse it: the same words. A socket is named so, not by
// the "No such device or address" an open of one meets.
TEST(Files, AWriteIsJudgedBeforehandInTheWordsOfItsRefusal) {
    HostDir host;
    host.Write("target", "kept");
    const auto socketAt = [](const std::string& path) {
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        path.copy(at.sun_path, sizeof at.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
        close(fd);
    };
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        std::string said; // after the path; "" when the write goes
    } rows[] = {
        {"a file", [&](const std::string& p) { host.Write(p.substr(p.rfind('/') + 1), "x"); }, ""},
        {"missing", [](const std::string&) {}, ""},
        {"a link",
         [&](const std::string& p) { std::filesystem::create_symlink(host.Path("target"), p); },
         " is a link (the module writes through none), not a file"},
        {"a link to nothing",
         [](const std::string& p) { std::filesystem::create_symlink("/nowhere", p); },
         " is a link (the module writes through none), not a file"},
        {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); },
         " is a directory, not a file"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); },
         " is a FIFO, not a file"},
        {"a socket", socketAt, " is a socket, not a file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = host.Path(std::string("W-") + row.name);
        row.make(path);
        const std::string fault = WriteFault(path);
        if (row.said.empty()) {
            EXPECT_EQ(fault, "");
            continue;
        }
        EXPECT_EQ(fault.rfind(path + row.said, 0), 0u) << fault;
        try {
            AppendToFile(path, "line\r\n");
            ADD_FAILURE() << "written";
        } catch (const Failure& refused) {
            EXPECT_EQ(refused.what(), fault);
        }
    }
    EXPECT_EQ(host.Read("target"), "kept");
    EXPECT_EQ(WriteFault(host.Path("no-such-dir/MAIL0.DAT")),
              "cannot create " + host.Path("no-such-dir/MAIL0.DAT") + ": no directory " +
                  host.Path("no-such-dir/"));
    // A read meets the socket as such too.
    EXPECT_THROW(
        {
            try {
                ReadWholeFile(host.Path("W-a socket"));
            } catch (const Failure& refused) {
                EXPECT_EQ(std::string(refused.what()).find("W-a socket is a socket, not a file"),
                          host.Path("").size())
                    << refused.what();
                throw;
            }
        },
        Failure);
}
