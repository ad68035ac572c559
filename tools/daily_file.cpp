/*
 * Keeps a day number for each player in one binary file, where the player number is the index of a
 * four-byte record. ReadDays decodes the whole file, and the day command uses it to show a record.
 * To set one, the command loads the raw bytes, replaces that player's four and writes everything
 * back.
 */
#include "tools/lordhost.h"

#include <iostream>

namespace lordhost {

namespace {

constexpr std::size_t DaySize = 4;

std::int32_t DecodeDay(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < DaySize; ++i) {
        // Lowest byte first: 01 02 00 00 reads as 1 + 2 * 256 = 513. Without the cast to unsigned
        // char, a byte from 80 hex up could be sign-extended and set all the higher bits.
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return static_cast<std::int32_t>(v);
}

void EncodeDay(std::string& bytes, std::size_t at, std::int32_t day) {
    const auto v = static_cast<std::uint32_t>(day);
    for (std::size_t i = 0; i < DaySize; ++i)
        bytes[at + i] = static_cast<char>(v >> (8 * i));
}

} // namespace

std::vector<std::int32_t> ReadDays(const fs::path& dir) {
    const fs::path path = FindFile(dir, DailyFileName);
    std::vector<std::int32_t> days;
    if (!Exists(path)) return days;
    const std::string bytes = ReadBytes(path);
    // An incomplete record at the end is left out: 10 bytes give two days.
    for (std::size_t at = 0; at + DaySize <= bytes.size(); at += DaySize) {
        days.push_back(DecodeDay(bytes, at));
    }
    return days;
}

std::string DescribeDay(std::int32_t day) {
    std::string text = "day " + std::to_string(day) + " = " + DateText(day);
    if (day == TodayNumber()) text += " (today: already played)";
    if (day == FirstDay) text += " (fresh)";
    return text;
}

int CmdDay(const Args& args) {
    if (args.size() < 2 || args.size() > 3)
        throw UsageError("day needs DIR PLAYER [DAY|today|reset]");
    const fs::path dir = args[0];
    const auto player = static_cast<std::size_t>(ParseInt(args[1], 0, 1'000'000, "PLAYER"));
    RequireDir(dir);
    const fs::path path = FindFile(dir, DailyFileName);

    if (args.size() == 2) {
        const auto days = ReadDays(dir);
        std::cout << "player " << player << ": ";
        if (player < days.size()) {
            std::cout << DescribeDay(days[player]) << '\n';
        } else if (!Exists(path)) {
            std::cout << "no record (no " << DailyFileName << ")\n";
        } else {
            std::cout << "no record (" << DailyFileName << " holds " << days.size() << ")\n";
        }
        return 0;
    }

    std::int32_t day = 0;
    if (args[2] == "today") {
        day = TodayNumber();
    } else if (args[2] == "reset") {
        day = FirstDay;
    } else {
        day = static_cast<std::int32_t>(ParseInt(args[2], INT32_MIN, INT32_MAX, "DAY"));
    }
    std::string bytes = Exists(path) ? ReadBytes(path) : std::string();
    // Gap records read as day 0, which is never today, so those warriors may still play.
    const std::size_t need = (player + 1) * DaySize;
    // The file only grows: player 3 needs 16 bytes, and a longer file keeps its later records.
    if (bytes.size() < need) bytes.resize(need, '\0');
    EncodeDay(bytes, player * DaySize, day);
    WriteBytes(path, bytes);
    std::cout << "player " << player << ": set to " << DescribeDay(day) << '\n';
    return 0;
}

} // namespace lordhost
