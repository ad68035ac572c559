#pragma once
// The host's 236-byte player record, as far as the module reads it. The
// module never writes Player.Dat.
#include <cstdint>
#include <string>

inline constexpr int PlayerRecordSize = 236;
// The sex field of a female warrior.
inline constexpr uint8_t FemaleSex = 5;

struct PlayerRecord {
    uint8_t nameLength = 0;
    std::string name; // the 20-byte field as stored
    int16_t level = 0;
    uint8_t sex = 0;
};

PlayerRecord DecodePlayerRecord(const std::string& bytes);
// The first nameLength bytes of the name field, all 20 for a larger count.
std::string PlayerName(const PlayerRecord& record);
// Record n of a whole Player.Dat; past its end an empty record.
PlayerRecord PlayerRecordAt(const std::string& playerFile, int64_t number);
// The whole file, or nothing when the host has none.
std::string ReadPlayerFile(const std::string& path);
