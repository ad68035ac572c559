// The host's own writes to the files it shares with the module, under the
// same lock markers, for tests of many nodes at once.
#include "tools/lordhost.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

namespace lordhost {

namespace {

using Clock = std::chrono::steady_clock;

// The handler does nothing but set this flag, which the append loop reads between rounds, so a
// stop lets the round under way finish and remove its marker.
volatile sig_atomic_t stopAsked = 0;
void AskStop(int) {
    stopAsked = 1;
}

double ParseSeconds(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Empty text needs its own test, since there the end pointer stands on the terminator as it
    // does after a good number. The negated comparison also refuses "nan", which a plain value < 0
    // would let through.
    if (text.empty() || *end != '\0' || !(value >= 0) || value > 86400)
        throw UsageError(what + " must be seconds from 0 to 86400, not \"" + text + "\"");
    return value;
}

void Pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::vector<std::string> Split(const std::string& text, char separator) {
    // The list starts with one empty piece, so empty text gives one piece and "a||b" gives three;
    // an empty block therefore still appends a bare CR LF.
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (c == separator) {
            pieces.emplace_back();
        } else {
            pieces.back() += c;
        }
    }
    return pieces;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that held the pattern itself
    // would not be replaced again without end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct Target {
    std::string file;
    std::string block;
};

// The marker is the file's name with its last character an X, created
// exclusively and holding "K" CR LF, as the game itself takes it.
std::string MarkerOf(const std::string& file) {
    // MAIL2.DAT gives MAIL2.DAX.
    return file.substr(0, file.size() - 1) + "X";
}

// Seconds waited for the marker; throws when it never goes away.
double TakeMarker(const fs::path& marker, double patience) {
    const auto start = Clock::now();
    for (;;) {
        // O_EXCL makes the test and the taking a single step: of several processes trying at once,
        // just one gets the descriptor.
        const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const bool written = ::write(fd, "K\r\n", 3) == 3;
            ::close(fd);
            if (!written) throw Failure("cannot write " + marker.string());
            return std::chrono::duration<double>(Clock::now() - start).count();
        }
        // Only an existing marker is worth waiting for; other errors, such as a missing directory,
        // are reported at once.
        if (errno != EEXIST)
            throw Failure("cannot create " + marker.string() + ": " + std::strerror(errno));
        // Patience is checked after a failed try, so the marker is tried at least once even with a
        // patience of 0.
        if (std::chrono::duration<double>(Clock::now() - start).count() > patience)
            throw Failure(marker.string() + " was never released");
        Pause(0.005);
    }
}

void Append(const fs::path& path, const std::string& text) {
    // O_APPEND puts the text at the file's current end, and a file not there yet is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw Failure("cannot open " + path.string() + ": " + std::strerror(errno));
    // The whole block goes out in one write, and a short count is treated as a failure, not
    // continued.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written) throw Failure("cannot append to " + path.string());
}

} // namespace

int CmdAppend(const Args& args) {
    if (args.empty()) throw UsageError("append needs a DIR");
    const fs::path dir = args[0];
    RequireDir(dir);
    double every = 0.05, hold = 0.01, limit = 600;
    std::vector<Target> targets;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option standing last, without its value, falls through to the FILE=BLOCK check below
        // and is refused there.
        if ((arg == "--every" || arg == "--hold" || arg == "--for") && i + 1 < args.size()) {
            const double value = ParseSeconds(args[++i], arg);
            (arg == "--every" ? every : arg == "--hold" ? hold : limit) = value;
            continue;
        }
        // The first equals sign divides the argument, so the block may hold more of them or be
        // empty, but the file name may not be empty.
        const size_t equals = arg.find('=');
        if (equals == std::string::npos || equals == 0)
            throw UsageError("\"" + arg + "\" is no FILE=BLOCK");
        targets.push_back({arg.substr(0, equals), arg.substr(equals + 1)});
    }
    if (targets.empty()) throw UsageError("append needs at least one FILE=BLOCK");

    struct sigaction stop {};
    stop.sa_handler = AskStop;
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);

    const auto start = Clock::now();
    long rounds = 0;
    double longestWait = 0;
    while (!stopAsked && std::chrono::duration<double>(Clock::now() - start).count() < limit) {
        // Targets take turns: with two of them, rounds 0, 2, 4 go to the first and 1, 3, 5 to the
        // second.
        const Target& target = targets[static_cast<size_t>(rounds) % targets.size()];
        std::string text;
        // In round 7 the block "a{n}|b" becomes "a7" CR LF "b" CR LF.
        for (const std::string& line : Split(target.block, '|'))
            text += Replace(line, "{n}", std::to_string(rounds)) + "\r\n";
        // The file is named as the module names it; the marker likewise.
        const fs::path path = FindFile(dir, target.file);
        const fs::path marker = dir / MarkerOf(path.filename().string());
        // Taken outside the try block: if the wait fails, the marker belongs to someone else and
        // must not be unlinked here.
        longestWait = std::max(longestWait, TakeMarker(marker, 30));
        try {
            // The hold time is split around the write, so others meet the marker both before and
            // after the file changes.
            Pause(hold / 2);
            Append(path, text);
            Pause(hold / 2);
        } catch (...) {
            ::unlink(marker.c_str());
            throw;
        }
        ::unlink(marker.c_str());
        ++rounds;
        Pause(every);
    }
    std::cout << "rounds " << rounds << "\nlongest wait " << longestWait << "\n" << std::flush;
    return 0;
}

} // namespace lordhost
