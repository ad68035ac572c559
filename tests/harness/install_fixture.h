#pragma once
// Helpers for runs of the install and the uninstall: the host's list of
// modules written and read whole, the files of the host directory, the
// sysop's screen.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/harness/fixture.h"
#include "tests/harness/screen.h"

namespace install_fixture {

namespace fs = std::filesystem;

inline const char* const Header = ";Legend of the Red Dragon 3rd party data file";
inline const char* const Menu = "`0W`2hat `0A`2bout `0T`2his `0K`2estro `0T`2hing?";

inline std::string Dir(const ModuleRun& run) {
    return fs::canonical(run.host.dir).string() + "/";
}

inline std::string Entry(const ModuleRun& run) {
    return Dir(run) + "KESTRO.EXE *";
}

inline std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "{dir}" stands for the program's directory, "{DIR}" for it upper-cased.
inline std::string Fill(std::string text, const ModuleRun& run) {
    for (auto [token, value] : {std::pair<std::string, std::string>{"{dir}", Dir(run)},
                                std::pair<std::string, std::string>{"{DIR}", Upper(Dir(run))}}) {
        for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at))
            text.replace(at, token.size(), value);
    }
    return text;
}

inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// A header and `count` other modules, two lines each.
// Runs the module in a child process whose files may grow to `limit` bytes,
// as on a disk that is all but full: the run's status, and what it showed the
// sysop in run.os.local.
inline int RunWithFilesUpTo(ModuleRun& run, const std::string& commandTail, rlim_t limit) {
    int report[2];
    if (pipe(report) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(report[0]);
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
        const rlimit files{limit, limit};
        setrlimit(RLIMIT_FSIZE, &files);
        const int status = run.Run(commandTail);
        const std::string& shown = run.os.local;
        for (size_t done = 0; done < shown.size();) {
            const ssize_t n = write(report[1], shown.data() + done, shown.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(status);
    }
    close(report[1]);
    run.os.local.clear();
    char buffer[4096];
    ssize_t got;
    while ((got = read(report[0], buffer, sizeof buffer)) > 0)
        run.os.local.append(buffer, static_cast<size_t>(got));
    close(report[0]);
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

inline std::vector<std::string> OtherModules(int count) {
    std::vector<std::string> lines{Header};
    for (int i = 1; i <= count; ++i) {
        lines.push_back("/bbs/door" + std::to_string(i) + "/DOOR.EXE *");
        lines.push_back("`2Door number " + std::to_string(i));
    }
    return lines;
}

inline std::string Days(int count, int32_t day) {
    std::string records;
    for (int i = 0; i < count; ++i)
        records += DayBytes(day);
    return records;
}

// Another module's installer on another node, keeping the lock protocol with
// the marker's name the sysop's guide gives: once the marker is free it makes
// it, reads the list, and half a second later writes the list back with its
// own entry added and removes the marker. A marker standing makes it try
// again a little later; it acts only while the module's run waits, and
// Finish() lets it end its turn once the run is over.
struct OtherInstaller {
    static constexpr const char* Marker = "3rdparty.daX";
    inline static const std::vector<std::string> OwnLines = {"/bbs/OTHER.EXE *", "`2Other"};
    ModuleRun& run;
    int markerFound = 0; // the tries that found the list's marker standing
    bool done = false;

    explicit OtherInstaller(ModuleRun& r) : run(r) {}
    void TryAt(double at) {
        run.os.At(at, [this, at] { Try(at); });
    }
    void Try(double at) {
        if (run.host.Exists(Marker)) {
            ++markerFound;
            TryAt(at + 0.05);
            return;
        }
        run.host.Write(Marker, "K\r\n");
        const std::string seen = run.host.Read("3RDPARTY.DAT");
        run.os.At(at + 0.5, [this, seen] {
            run.host.Write("3RDPARTY.DAT", seen + install_fixture::Lines(OwnLines));
            fs::remove(run.host.Path(Marker));
            done = true;
        });
    }
    void Finish() {
        for (int i = 0; i < 100 && !done; ++i)
            run.os.SleepUntil(run.os.now + 0.1);
    }
};

// Typed as the sysop types: each byte a key of its own.
inline void Type(ModuleRun& run, const std::string& keys) {
    for (char key : keys)
        run.os.KeyAt(0, std::string(1, key));
}

inline std::map<std::string, std::string> Snapshot(const HostDir& host) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(host.dir))
        files[entry.path().filename().string()] = host.Read(entry.path().filename().string());
    return files;
}

inline void ExpectRows(const std::string& localBytes, const std::map<int, std::string>& rows) {
    TermScreen screen;
    Feed(screen, localBytes);
    for (int row = 1; row <= TermScreen::kRows; ++row) {
        auto found = rows.find(row);
        EXPECT_EQ(RowText(screen, row), found == rows.end() ? "" : found->second) << "row " << row;
    }
}

} // namespace install_fixture
