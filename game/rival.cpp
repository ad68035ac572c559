/*
 * Sets the scene: chooses another player as the rival whose place the caller takes, invites the
 * caller, and tells how the rival was hurt. FindRival works on the copy of the player records that
 * StartCall left in ThisRun, and fills in the name and sex by which TellRivalStory, and later the
 * prize offer, word their sentences. A refusal leaves by an exception, so the phases after the
 * invitation do not run.
 */
#include "game/rival.h"

#include <array>
#include <string>
#include <utility>

#include "door/input.h"
#include "door/output.h"
#include "game/news_mail.h"
#include "game/screen_layout.h"
#include "game/title_screen.h"
#include "host/player_record.h"
#include "host/text.h"
#include "services/caller.h"
#include "services/host_files.h"
#include "services/plain_text.h"
#include "services/random.h"
#include "services/run_state.h"
#include "services/settings.h"

namespace {

// StartCall reads its copy of the player file up to this same count, so the search and the copy
// cover the same records.
constexpr int Candidates = RivalCandidates;

const char* const Monsters[4] = {"large green rat", "rude boy", "young wizard", "thirsty mosquito"};

bool IsFemale(const GameState& game) {
    return game.RivalSex == FemaleSex;
}

// A choice whose hot key stands out in light green between brackets.
void PrintChoice(int row, const std::string& key, const std::string& rest) {
    DoorLocate(row, ChoiceColumn);
    DoorColour(2, 0);
    DoorPrint("(");
    DoorColour(10, 0);
    DoorPrint(key);
    DoorColour(2, 0);
    DoorPrint(rest);
}

// Waits for a key so that the farewell can be read, then throws. The caller of this function needs
// no result to test.
[[noreturn]] void Refuse() {
    DrawTitleScreen();
    DoorColour(2, 0);
    DoorPrintAt(5, 1, "You turn your back on Tobin Marr");
    DoorPrintAt(7, 1, "and begin to walk away...");
    DoorPrintAt(9, 1, "As you go you hear... ");
    DoorLocate(11, 5);
    DoorColour(5, 0);
    DoorPrint("\"Tis a pastime for REAL warriors anyway... \"");
    DoorLocate(14, 1);
    DoorColour(2, 0);
    DoorPrint("<MORE>");
    DoorInput();
    throw GameOver{};
}

} // namespace

void FindRival(GameState& game) {
    game.MailFileName = MailFileNameFor(Caller.CallerNumber);

    // The candidates as the start of the call read them under the lock.
    const std::string& players = ThisRun.Players;

    // Slot 0 goes unused, so that slots and record numbers both count from 1.
    std::array<int, Candidates + 1> order{};
    for (int i = 1; i <= Candidates; ++i)
        order[static_cast<size_t>(i)] = i;
    // Swapping keeps every number exactly once, so no record is tried twice. With three candidates
    // and draws of 2, 2 and 1, the order 1 2 3 becomes 2 1 3, stays so, and ends as 3 1 2.
    for (int i = 1; i <= Candidates; ++i)
        std::swap(order[static_cast<size_t>(i)],
                  order[static_cast<size_t>(RandomDraw(Candidates))]);

    // Records count from 1 and players from 0: player 4 has record 5.
    const int ownRecord = Caller.CallerNumber + 1;
    for (int i = 1; i <= Candidates; ++i) {
        int r = order[static_cast<size_t>(i)];
        if (r == ownRecord) continue;
        PlayerRecord record = PlayerRecordAt(players, r);
        std::string name = PlayerName(record);
        // The sex of the last record read stays even when no one is taken.
        game.RivalSex = record.sex;
        // Passed over are records without a name, deleted accounts, and any other record bearing
        // the caller's own name, compared without colour codes.
        if (name.empty() || Strip(name) == "Deleted Account" || name == Caller.CallerPlainName)
            continue;
        game.RivalName = name;
        break;
    }
    // Catches two cases: no candidate was taken, or the one taken has a name of blanks only, which
    // passes the empty test in the loop.
    if (Strip(game.RivalName).empty()) game.RivalName = Config.FallbackRival;
}

// Returns only on acceptance. PlayBonusRound writes the daily record later, at the board, so a
// refusal never reaches that write.
void InviteCaller(GameState&) {
    DrawTitleScreen();
    DoorColour(2, 0);
    DoorPrintAt(5, 1, "Sounds of cheering erupt from the forest...");
    DoorPrintAt(7, 1, "you find yourself interested in what's going on... ");
    DoorPrintAt(9, 1, "you follow the sounds...");
    DoorPrintAt(11, 1, "and eventually reach the source...");
    DoorPrintAt(13, 1, "many warriors gathered around watching some form of game...");
    DoorPrintAt(15, 1, "Tobin Marr himself spies you, and tells you that one of the");
    DoorPrintAt(16, 1, "warriors who was to play the final has been injured and is");
    DoorPrintAt(17, 1, "unable to continue.  Will you take his place?");
    PrintChoice(AcceptRow, "S", ")ure I will");
    PrintChoice(RefuseRow, "N", ")o, I'm scared!");
    DoorLocate(InvitationQuestionRow, EdgeColumn);
    DoorColour(2, 0);
    DoorPrint("How's about it, ");
    PrintCallerName(17);
    DoorColour(2, 0);
    const std::string key = DoorInput("SsNn");
    // Both cases are tested because the key is compared as it was typed.
    if (key == "N" || key == "n") Refuse();
}

void TellRivalStory(GameState& game) {
    DrawTitleScreen();
    DoorLocate(5, 1);
    PrintRivalName(game.RivalName, 1);
    DoorColour(2, 0);
    // Any sex value other than FemaleSex is told as male.
    DoorPrint(IsFemale(game) ? " had worked her way up to the bonus round..."
                             : " had worked his way up to the bonus round...");
    DoorLocate(7, 1);
    // A draw of 1 to 4 becomes an index of 0 to 3.
    game.MonsterName = Monsters[RandomDraw(4) - 1];
    DoorColour(2, 0);
    DoorPrint(
        std::string(IsFemale(game) ? "Then she was attacked by a " : "Then he was attacked by a ") +
        game.MonsterName + " for");
    game.Damage = static_cast<int16_t>(RandomDraw(20));
    DoorColour(15, 0);
    // g++ 12 at -O3 takes the string copies here for overlapping ones (its
    // bug 105651): only this spot is silenced.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    DoorPrint(" " + std::to_string(game.Damage));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    DoorColour(2, 0);
    DoorPrint(game.Damage == 1 ? " hitpoint damage!" : " hitpoints damage!");
}
