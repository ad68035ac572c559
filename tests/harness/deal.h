#pragma once
// The draws of a visit built by name, in the order the game makes them: the
// rival's candidate order, the story, the prizes offered, the phrase, the
// turner, the prize paid and the news chance. A test names the draws it
// cares about; a draw the game adds changes this file, not every test.
//   ScriptDrawsUpTo(Deal{}.Prize(PrizeKind::Gold).News(2));
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/outcome.h"
#include "game/phrase_table.h"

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

// The first row of the phrase table that spells these words, joined by blanks.
inline int PhraseRowOf(const std::string& words) {
    for (int k = 1; k <= PhraseRowCount; ++k) {
        const PhraseRow& row = PhraseTable[k - 1];
        std::string text;
        for (int w = 0; w < row.count; ++w)
            text += (w == 0 ? "" : " ") + std::string(row.words[w]);
        if (text == words) return k;
    }
    throw std::logic_error("no phrase \"" + words + "\" in the table");
}

struct Deal {
    // The record numbers the rival is sought among first (none: as they stand).
    Deal& RivalOrder(const std::vector<int>& first = {}) {
        return Set(rivalOrder, ShuffleDraws(first));
    }
    Deal& Monster(int k) { return Set(monster, {k}); } // 1..4
    Deal& Damage(int amount) { return Set(damage, {amount}); }
    // The gold base, drawn again while below 2000: every draw in turn.
    Deal& Gold(const std::vector<int>& bases) { return Set(gold, bases); }
    Deal& Skill(int uses) { return Set(skill, {uses}); }
    Deal& Hitpoints(int factor) { return Set(hitpoints, {factor}); }
    Deal& Experience(int factor) { return Set(experience, {factor}); }
    Deal& Phrase(int row) { return Set(phrase, {row}); }
    Deal& Phrase(const std::string& words) { return Phrase(PhraseRowOf(words)); }
    Deal& Turner(int k) { return Set(turner, {k}); } // 1..11
    Deal& Prize(PrizeKind kind) { return Set(prize, {static_cast<int>(kind)}); }
    Deal& News(int draw) { return Set(news, {draw}); } // 1 in 3: only 1 makes the news

    // The script in the game's order, from the first draw given on. A draw
    // left out between two given would shift every later one onto the wrong
    // question, so it is refused.
    std::vector<int> Draws() const {
        const std::pair<const char*, const std::optional<std::vector<int>>*> parts[] = {
            {"rival order", &rivalOrder},
            {"monster", &monster},
            {"damage", &damage},
            {"gold", &gold},
            {"skill", &skill},
            {"hitpoints", &hitpoints},
            {"experience", &experience},
            {"phrase", &phrase},
            {"turner", &turner},
            {"prize", &prize},
            {"news", &news}};
        std::vector<int> draws;
        bool begun = false;
        const char* missing = nullptr;
        for (const auto& [name, part] : parts) {
            if (!part->has_value()) {
                if (begun && !missing) missing = name;
                continue;
            }
            begun = true;
            if (missing)
                throw std::logic_error(std::string("the ") + name + " is dealt but not the " +
                                       missing + " before it");
            draws.insert(draws.end(), (*part)->begin(), (*part)->end());
        }
        return draws;
    }

  private:
    std::optional<std::vector<int>> rivalOrder, monster, damage, gold, skill, hitpoints, experience,
        phrase, turner, prize, news;

    Deal& Set(std::optional<std::vector<int>>& part, std::vector<int> draws) {
        part = std::move(draws);
        return *this;
    }
};

// A level 3 caller's visit up to the prize paid: the rival sought in record
// order, the second monster for 7 damage, the prizes 51,093 gold, `skill` uses,
// 9 hitpoints and 54 experience, the phrase FISTS and the first turner.
inline Deal FistsDeal(int skill = 2) {
    return Deal{}
        .RivalOrder()
        .Monster(2)
        .Damage(7)
        .Gold({1500, 5677})
        .Skill(skill)
        .Hitpoints(3)
        .Experience(2)
        .Phrase("FISTS")
        .Turner(1);
}
