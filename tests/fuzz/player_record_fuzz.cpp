// Player.Dat of any content through the caller's own record and the search
// for a rival, then the rival's story that prints the chosen name.
//
// Input: one byte for the caller's player number, four for the node that
// seeds the shuffle, the rest is Player.Dat.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "door/door_state.h"
#include "driver/start_call.h"
#include "game/game_state.h"
#include "game/rival.h"
#include "host/player_record.h"
#include "platform/files.h"
#include "services/caller.h"
#include "services/plain_text.h"
#include "services/settings.h"
#include "tests/fuzz/fuzz_host.h"

namespace {

constexpr int Candidates = 500;

bool Qualifies(const std::string& name) {
    return !name.empty() && Strip(name) != "Deleted Account" && name != Caller.CallerPlainName;
}

void CheckRival(const GameState& game, const std::string& players) {
    const int own = Caller.CallerNumber + 1;
    bool chosenQualifies = false;
    bool sexSeen = false;
    bool usable = false;
    bool blank = false;
    for (int r = 1; r <= Candidates; ++r) {
        if (r == own) continue;
        PlayerRecord record = PlayerRecordAt(players, r);
        std::string name = PlayerName(record);
        Check(name.size() <= 20, "a name longer than its field");
        sexSeen = sexSeen || record.sex == game.RivalSex;
        if (!Qualifies(name)) continue;
        chosenQualifies = chosenQualifies || name == game.RivalName;
        (Strip(name).empty() ? blank : usable) = true;
    }
    Check(chosenQualifies || game.RivalName == Config.FallbackRival,
          "the rival \"" + game.RivalName + "\" is no qualifying warrior");
    Check(sexSeen, "the rival's sex comes from no record");
    // A blank-only name may come first and give way to the fallback.
    Check(!usable || blank || chosenQualifies, "the fallback was taken while a warrior qualified");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzHost fuzz;
    if (size < 5) return -1;
    FakePlatform& os = fuzz.Fresh();
    const auto player = static_cast<int8_t>(data[0]);
    os.processId = static_cast<uint32_t>(data[1] | data[2] << 8 | data[3] << 16 | data[4] << 24);
    const std::string players = Bytes(data + 5, size - 5);
    fuzz.host.Write("Player.Dat", players);
    fuzz.host.Write("INFO.1", DropFile(DropFields{.player = player}));

    ProgramDir = fuzz.Dir();
    Config.FallbackRival = "Mirabel";
    try {
        StartCall(ProgramDir + "INFO.1");
        const PlayerRecord own = PlayerRecordAt(players, Caller.CallerNumber + 1);
        Check(Caller.CallerLevel == std::max<int16_t>(own.level, 0),
              "the caller's level is not the record's, negative read as 0");
        GameState game;
        FindRival(game);
        CheckRival(game, players);
        TellRivalStory(game);
    } catch (const ProgramEnd&) {
        Fail("a local call with an hour left ended");
    } catch (const Failure& failure) {
        // A number outside the host's players ends the call at the start.
        Check(player < 0, std::string("a call failed: ") + failure.what());
        Check(std::string(failure.what()).find("player number") != std::string::npos,
              std::string("a negative player number failed otherwise: ") + failure.what());
        return 0;
    }
    Check(player >= 0, "a negative player number was played");
    Check(fuzz.LeftMarkers().empty(), "lock markers left: " + fuzz.LeftMarkers());
    return 0;
}
