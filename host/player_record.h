#pragma once
// The host's 236-byte player record, as far as the module reads it. The
// module never writes Player.Dat.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int PlayerRecordSize = 236;
// Where the fields the module reads sit in a record.
inline constexpr size_t NameLengthOffset = 0; // one byte: how much of the name counts
inline constexpr size_t NameOffset = 1;
inline constexpr size_t NameSize = 20;
inline constexpr size_t LevelOffset = 127; // 16-bit, low byte first
inline constexpr size_t SexOffset = 162;
// The sex field of a female warrior.
inline constexpr uint8_t FemaleSex = 5;
// The rival search looks through records 1 to this: more than a host ever
// holds (the game keeps a few hundred warriors at most).
inline constexpr int RivalCandidates = 500;

struct PlayerRecord {
    uint8_t nameLength = 0;
    std::string name; // the 20-byte field as stored
    int16_t level = 0;
    uint8_t sex = 0;
};

PlayerRecord DecodePlayerRecord(const std::string& bytes);
// The first nameLength bytes of the name field, all 20 for a larger count.
std::string PlayerName(const PlayerRecord& record);
// Record n of Player.Dat's bytes from its start; past them an empty record.
PlayerRecord PlayerRecordAt(const std::string& playerFile, int64_t number);
