#pragma once
// The board phases run on their own against the scripted platform, with the
// virtual time at which every byte reached the caller.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/output.h"
#include "driver/caller.h"
#include "driver/entry.h"
#include "driver/settings.h"
#include "game/board.h"
#include "platform/fake_platform.h"
#include "tests/fixture.h"
#include "tests/screen.h"

inline void PrintTo(const CellColour& c, std::ostream* out) {
    *out << "(" << c.fg << ", " << c.bg << (c.blink ? ", blink)" : ")");
}

struct StampedPlatform : FakePlatform {
    std::vector<double> stamps; // stamps[i]: when line[i] went out

    bool PortWriteByte(unsigned char byte) override {
        const bool written = FakePlatform::PortWriteByte(byte);
        while (stamps.size() < line.size())
            stamps.push_back(now);
        return written;
    }

    // When `bytes` first went out at or after offset `from`; -1 when never.
    double TimeOf(const std::string& bytes, size_t from = 0) const {
        const size_t at = line.find(bytes, from);
        return at == std::string::npos ? -1 : stamps[at];
    }
};

inline int64_t TickAt(double seconds) {
    return static_cast<int64_t>(std::floor(seconds * TicksPerSecond));
}

inline std::string At(int row, int col) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

struct TimedRound {
    HostDir host;
    StampedPlatform os;

    // A remote caller on an open line, or a local one (bytes in os.local).
    explicit TimedRound(bool remote = true, double startTime = 12 * 3600.0) {
        ResetRunState();
        os.now = startTime;
        SetPlatform(&os);
        // The farewell writes the daily record into ProgramDir.
        std::filesystem::current_path(host.dir);
        ProgramDir = host.dir.string() + "/";
        Config.BbsName = "the Test BBS";
        Caller.CallerName = "`2Tester";
        Caller.CallerPlainName = "Tester";
        Door.AnsiMode = 1;
        if (remote) {
            Door.BaudRate = 38400;
            Door.ComPort = 1;
            Door.DataBits = 8;
            Door.FlowControl = 3;
            Door.UseFossil = 1;
        }
        DoorStart();
        // The <MORE> wait tests the caller's time; keep it far away.
        Door.EndTime = 10 * 86400;
    }
    ~TimedRound() {
        SetPlatform(nullptr);
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    }
    TimedRound(const TimedRound&) = delete;
    TimedRound& operator=(const TimedRound&) = delete;

    const std::string& Sent() const { return Door.LocalMode ? os.local : os.line; }

    // The caller's screen as it stood before the farewell cleared it.
    void Show(TermScreen& screen) const {
        const std::string& sent = Sent();
        size_t end = sent.find("Escorting you back");
        if (end != std::string::npos) end = sent.rfind("\x1b[2J", end);
        Feed(screen, sent.substr(0, end));
    }
    // When the time gauge filled step k; -1 when it never did.
    double GaugeStep(int k) const { return os.TimeOf(At(22 - k, 71) + AnsiColour(12, 0) + "\xDB"); }

    // The caller's screen just before `bytes` first went out.
    void ShowBefore(TermScreen& screen, const std::string& bytes) const {
        Feed(screen, Sent().substr(0, Sent().find(bytes)));
    }
};

// The walker and the pointer (0x02) as the terminal shows them.
inline const std::string Face = "\u263B";

// A message row left of the gauge, trailing blanks dropped.
inline std::string MessageText(const TermScreen& screen, int row) {
    std::string text = TextAt(screen, row, 1, 60);
    return text.erase(text.find_last_not_of(' ') + 1);
}

// The 17 letter squares of a board line as text: a hidden letter tile reads
// '#', a blank tile '_', a shown character as itself.
inline std::string Squares(const TermScreen& screen, int row) {
    std::string squares;
    for (int c = 1; c <= BoardCells; ++c) {
        const std::string cell = TextAt(screen, row, CellColumn(c), 1);
        if (cell == "\u2588") {
            squares += '#';
        } else if (cell == "\u2592") {
            squares += '_';
        } else {
            squares += cell;
        }
    }
    return squares;
}
