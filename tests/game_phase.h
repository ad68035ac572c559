#pragma once
// Phases of the bonus round run on their own, for a remote caller whose line
// is open, and the draws that steer them.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "driver/caller.h"
#include "driver/entry.h"
#include "driver/random.h"
#include "driver/settings.h"
#include "driver/start_call.h"
#include "tests/fixture.h"
#include "tests/screen.h"

struct PhaseRun : ModuleRun {
    explicit PhaseRun(const std::string& players = PlayerBytes("`2Tester", 5, 0),
                      const DropFields& fields = DropFields{.speed = "38400"}) {
        ResetRunState();
        ProgramDir = host.dir.string() + "/";
        host.Write("Player.Dat", players);
        host.Write("INFO.1", DropFile(fields));
        StartCall(ProgramDir + "INFO.1");
        os.line.clear();
    }
};

// The caller's screen as it stood just before the farewell cleared it (the
// whole line when there was no farewell).
inline void FeedUntilFarewell(TermScreen& screen, const std::string& line) {
    size_t farewell = line.find("Escorting you back");
    if (farewell != std::string::npos) farewell = line.rfind("\x1b[2J", farewell);
    Feed(screen, line.substr(0, farewell));
}

// A message row without the time gauge at its right end.
inline std::string Message(const TermScreen& screen, int row) {
    std::string text = TextAt(screen, row, 1, 60);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The 500 swap draws that put these record numbers first in the candidate
// order, in this order; the rest follow as the swaps leave them.
inline std::vector<int> ShuffleDraws(const std::vector<int>& first = {}) {
    std::vector<int> order(501);
    for (int i = 1; i <= 500; ++i)
        order[static_cast<size_t>(i)] = i;
    std::vector<int> draws;
    for (int i = 1; i <= 500; ++i) {
        int want = i <= static_cast<int>(first.size()) ? first[static_cast<size_t>(i - 1)]
                                                       : order[static_cast<size_t>(i)];
        int j = i;
        while (j <= 500 && order[static_cast<size_t>(j)] != want)
            ++j;
        if (j > 500) throw std::logic_error("record " + std::to_string(want) + " placed twice");
        std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
        draws.push_back(j);
    }
    return draws;
}

// Scripts the draws followed by an end mark that no phase may take, so
// DrawsUsedUp() tells that exactly these draws were made.
inline constexpr int DrawEndMark = 977;
inline void ScriptDrawsUpTo(std::vector<int> draws) {
    draws.push_back(DrawEndMark);
    ScriptDraws(draws);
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
