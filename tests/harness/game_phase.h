#pragma once
// The one harness of the phase tests: phases of the bonus round run on their
// own on the scripted platform, the virtual time at which every byte reached
// the caller, the screen as the caller saw it, and the draws that steer them.
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "door/door_state.h"
#include "door/output.h"
#include "driver/entry.h"
#include "driver/return_to_host.h"
#include "driver/start_call.h"
#include "game/game_state.h"
#include "game/screen_layout.h"
#include "game/title_screen.h"
#include "services/caller.h"
#include "services/random.h"
#include "services/settings.h"
#include "tests/harness/deal.h"
#include "tests/harness/fixture.h"
#include "tests/harness/screen.h"

inline int64_t TickAt(double seconds) {
    return static_cast<int64_t>(std::floor(seconds * TicksPerSecond));
}

inline std::string At(int row, int col) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The caller's screen as it stood just before the farewell cleared it (the
// whole stream when there was no farewell).
inline void FeedUntilFarewell(TermScreen& screen, const std::string& sent) {
    size_t farewell = sent.find("Escorting you back");
    if (farewell != std::string::npos) farewell = sent.rfind("\x1b[2J", farewell);
    Feed(screen, sent.substr(0, farewell));
}

// Runs a phase as a visit does: when the phase ends the game, the caller is
// returned to the host. True when the game or the whole run ended there,
// false when the phase returned.
template <class Phase> bool GameEnds(Phase phase) {
    try {
        try {
            phase();
            return false;
        } catch (const GameOver&) {
            ReturnToHost();
        }
    } catch (const ProgramEnd&) {
    }
    return true;
}

// A call set up as the host starts one, from Player.Dat and a drop file, with
// nothing sent yet: a remote caller on an open line unless the drop file says
// speed 0. Its time is far away, so only the game's own clock ends anything.
struct PhaseRun : ModuleRun {
    // No `players` at all: the host has no Player.Dat.
    explicit PhaseRun(const std::optional<std::string>& players = PlayerBytes("`2Tester", 5, 0),
                      const DropFields& fields = DropFields{.minutes = "14400", .speed = "38400"}) {
        ProgramDir = host.dir.string() + "/";
        if (players) host.Write("Player.Dat", *players);
        host.Write("INFO.1", DropFile(fields));
        StartCall(ProgramDir + "INFO.1");
        Config.BbsName = "the Test BBS";
        // Nothing for the caller yet; the sysop's status row stays on the
        // console of a remote call.
        os.line.clear();
        os.stamps.clear();
        if (Door.LocalMode) os.local.clear();
    }

    // What the caller's terminal got: the line, or the console on a local call.
    const std::string& Sent() const { return Door.LocalMode ? os.local : os.line; }
    void Show(TermScreen& screen) const { FeedUntilFarewell(screen, Sent()); }
    // The caller's screen just before `bytes` first went out.
    void ShowBefore(TermScreen& screen, const std::string& bytes) const {
        Feed(screen, Sent().substr(0, Sent().find(bytes)));
    }
    // When the time gauge filled step k; -1 when it never did.
    double GaugeStep(int k) const {
        return os.TimeOf(At(GaugeStepRow(k), GaugeTubeColumn) + AnsiColour(12, 0) + "\xDB");
    }
};

// A local caller: the bytes go to the sysop's console only.
inline const DropFields LocalCaller{.minutes = "14400", .speed = "0"};

// A message row without the time gauge at its right end.
inline std::string Message(const TermScreen& screen, int row) {
    std::string text = TextAt(screen, row, 1, 60);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The walker and the pointer (0x02) as the terminal shows them.
inline const std::string Face = "\u263B";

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

inline void PrintTo(const CellColour& c, std::ostream* out) {
    *out << "(" << c.fg << ", " << c.bg << (c.blink ? ", blink)" : ")");
}

// Scripts the draws followed by an end mark that no phase may take, so
// DrawsUsedUp() tells that exactly these draws were made.
inline constexpr int DrawEndMark = 977;
inline void ScriptDrawsUpTo(std::vector<int> draws) {
    draws.push_back(DrawEndMark);
    ScriptDraws(draws);
}
inline void ScriptDrawsUpTo(const Deal& deal) {
    ScriptDrawsUpTo(deal.Draws());
}
inline bool DrawsUsedUp() {
    bool used = RandomDraw(1000) == DrawEndMark;
    ScriptDraws({});
    return used;
}

inline std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Column of the first byte of `part` in a row of plain ASCII text.
inline int ColumnOf(const std::string& rowText, const std::string& part) {
    size_t at = rowText.find(part);
    return at == std::string::npos ? -1 : static_cast<int>(at) + 1;
}
