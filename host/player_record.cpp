/*
 * Cuts one fixed-size record out of the player file's bytes and unpacks it: PlayerRecordAt finds
 * the slice, DecodePlayerRecord reads its fields, and PlayerName trims the stored name to its
 * counted length.
 */
#include "host/player_record.h"

#include <algorithm>

PlayerRecord DecodePlayerRecord(const std::string& bytes) {
    std::string block = bytes;
    // Zeros fill up a short or empty input, so every offset below stays in range.
    block.resize(PlayerRecordSize, '\0');
    auto byte = [&](size_t at) { return static_cast<unsigned char>(block[at]); };
    PlayerRecord record;
    record.nameLength = byte(NameLengthOffset);
    record.name = block.substr(NameOffset, NameSize);
    record.level = static_cast<int16_t>(
        static_cast<uint16_t>(byte(LevelOffset) | (byte(LevelOffset + 1) << 8)));
    record.sex = byte(SexOffset);
    return record;
}

std::string PlayerName(const PlayerRecord& record) {
    return record.name.substr(0, std::min<size_t>(record.nameLength, NameSize));
}

PlayerRecord PlayerRecordAt(const std::string& playerFile, int64_t number) {
    if (number < 1) return DecodePlayerRecord("");
    // Numbers count from 1, so record 3 starts at byte 472.
    auto offset = static_cast<size_t>(number - 1) * PlayerRecordSize;
    if (offset >= playerFile.size()) return DecodePlayerRecord("");
    return DecodePlayerRecord(playerFile.substr(offset, PlayerRecordSize));
}
