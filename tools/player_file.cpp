/*
 * Carries players between three forms: a command-line argument, a Warrior and a fixed-size record
 * of Player.Dat. ParseWarrior reads the argument, EncodeWarrior and ReadPlayers are the two
 * directions of the record, and DescribeWarrior makes the printed line. A record's place in the
 * file is the player number, from 0, so the order must be kept. The count byte is held apart from
 * the name because a raw argument or a file may give one that does not match; NameOf brings the
 * two together.
 */
#include "tools/lordhost.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace lordhost {

namespace {

// Only a is lowered, so b must be given in lower case.
bool SameWord(const std::string& a, const char* b) {
    const std::string w(b);
    return a.size() == w.size() && std::equal(a.begin(), a.end(), w.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == y;
           });
}

// The letters f and m are tried first; otherwise a number from 0 to 255 is taken, not just the two
// values the letters stand for.
std::uint8_t ParseSex(const std::string& text) {
    if (SameWord(text, "f")) return FemaleSex;
    if (SameWord(text, "m")) return 0;
    return static_cast<std::uint8_t>(ParseInt(text, 0, 255, "SEX"));
}

// NAME:LEVEL:SEX split from the right, so a name may hold colons of its own.
Warrior ParseNamed(const std::string& body, const std::string& arg) {
    const auto sexColon = body.rfind(':');
    // A colon at 0 leaves no room for a level, and sexColon - 1 would wrap round and make the next
    // search cover the whole text.
    if (sexColon == std::string::npos || sexColon == 0) {
        throw UsageError("warrior \"" + arg + "\" is not NAME:LEVEL:SEX");
    }
    // In "A:B:5:f" the last colon is at 5 and this one at 3, so the name is "A:B".
    const auto levelColon = body.rfind(':', sexColon - 1);
    if (levelColon == std::string::npos) {
        throw UsageError("warrior \"" + arg + "\" is not NAME:LEVEL:SEX");
    }
    Warrior w;
    w.name = body.substr(0, levelColon);
    if (w.name.size() > NameSize) {
        throw UsageError("name \"" + w.name + "\" is longer than 20 bytes");
    }
    // The bounds are those of 16 bits, so the cast loses nothing.
    w.level = static_cast<std::int16_t>(
        ParseInt(body.substr(levelColon + 1, sexColon - levelColon - 1), -32768, 32767, "LEVEL"));
    w.sex = ParseSex(body.substr(sexColon + 1));
    w.count = static_cast<std::uint8_t>(w.name.size());
    return w;
}

} // namespace

Warrior ParseWarrior(const std::string& arg) {
    // The two plain words hold no colon, so they cannot be mistaken for NAME:LEVEL:SEX.
    if (SameWord(arg, "empty")) return Warrior{};
    if (SameWord(arg, "deleted")) {
        Warrior w;
        w.name = "Deleted Account";
        w.count = static_cast<std::uint8_t>(w.name.size());
        w.level = 1;
        return w;
    }
    // Four colons make up the raw form. With fewer, raw is a name like others: "raw:5:f" is a
    // warrior called raw at level 5.
    if (arg.rfind("raw:", 0) == 0 && std::count(arg.begin(), arg.end(), ':') >= 4) {
        const auto countEnd = arg.find(':', 4);
        const auto count = ParseInt(arg.substr(4, countEnd - 4), 0, 255, "COUNT");
        Warrior w = ParseNamed(arg.substr(countEnd + 1), arg);
        // Replaces the count ParseNamed took from the name, so "raw:30:Bob:5:0" keeps 30 beside a
        // name of three bytes.
        w.count = static_cast<std::uint8_t>(count);
        return w;
    }
    return ParseNamed(arg, arg);
}

std::string EncodeWarrior(const Warrior& w) {
    // Filled with zeros, so the rest of a short name and bytes that no field covers are zero.
    std::string rec(PlayerRecordSize, '\0');
    rec[NameLengthOffset] = static_cast<char>(w.count);
    // Cut to NameSize, so a longer name cannot run on into other fields.
    std::copy_n(w.name.begin(), std::min(w.name.size(), NameSize), rec.begin() + NameOffset);
    // Made unsigned before it is split, low byte first: level 300 is 0x012C and is stored as 2C
    // 01.
    const auto level = static_cast<std::uint16_t>(w.level);
    rec[LevelOffset] = static_cast<char>(level & 0xFF);
    rec[LevelOffset + 1] = static_cast<char>(level >> 8);
    rec[SexOffset] = static_cast<char>(w.sex);
    return rec;
}

std::vector<Warrior> ReadPlayers(const fs::path& dir) {
    const fs::path path = FindFile(dir, HostFileName(HostFile::Players));
    if (!Exists(path)) throw Failure("no Player.Dat in " + dir.string());
    const std::string bytes = ReadBytes(path);
    std::vector<Warrior> out;
    // A last piece shorter than a record is ignored.
    for (std::size_t at = 0; at + PlayerRecordSize <= bytes.size(); at += PlayerRecordSize) {
        // Read as unsigned, or bytes from 0x80 up could turn negative and spoil the level.
        const auto* rec = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        Warrior w;
        w.count = rec[NameLengthOffset];
        // The whole name field is kept, with whatever lies beyond the count; NameOf does the
        // cutting.
        w.name.assign(bytes, at + NameOffset, NameSize);
        w.level = static_cast<std::int16_t>(rec[LevelOffset] | (rec[LevelOffset + 1] << 8));
        w.sex = rec[SexOffset];
        out.push_back(w);
    }
    return out;
}

void WritePlayers(const fs::path& dir, const std::vector<Warrior>& warriors) {
    std::string bytes;
    for (const auto& w : warriors)
        bytes += EncodeWarrior(w);
    // The file is replaced as a whole, so players not in the list are gone; an empty list leaves
    // an empty file.
    WriteBytes(FindFile(dir, HostFileName(HostFile::Players)), bytes);
}

std::string NameOf(const Warrior& w) {
    // The count may be as high as 255 and the name shorter than the count: a count of 30 with
    // "Bob" gives three bytes.
    return w.name.substr(0, std::min<std::size_t>({w.count, NameSize, w.name.size()}));
}

std::string StripCodes(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '`') {
            // Skips the backtick, and the loop's own step then skips the code after it: "`2Sir
            // `0Robin" becomes "Sir Robin". A backtick at the very end is dropped alone.
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string DescribeWarrior(std::size_t player, const Warrior& w) {
    std::string line = "player " + std::to_string(player) + ": ";
    const std::string name = NameOf(w);
    // Both must be blank; a nameless record with a level is still described in full.
    if (name.empty() && w.level == 0) return line + "empty slot";
    line += "\"" + name + "\"";
    if (StripCodes(name) != name) line += " (" + StripCodes(name) + ")";
    // Any value other than FemaleSex prints as male.
    line += ", level " + std::to_string(w.level) + ", " + (w.sex == FemaleSex ? "female" : "male");
    if (w.count > NameSize) line += ", count byte " + std::to_string(w.count);
    return line;
}

int CmdPlayers(const Args& args) {
    if (args.empty()) throw UsageError("players needs a DIR");
    std::vector<Warrior> warriors;
    // All the arguments are parsed before the disk is touched, so a bad one leaves an existing
    // file as it was.
    for (std::size_t i = 1; i < args.size(); ++i)
        warriors.push_back(ParseWarrior(args[i]));
    MakeDir(args[0]);
    WritePlayers(args[0], warriors);
    std::cout << "Player.Dat: " << warriors.size() << " record(s)\n";
    for (std::size_t i = 0; i < warriors.size(); ++i) {
        std::cout << "  " << DescribeWarrior(i, warriors[i]) << '\n';
    }
    return 0;
}

} // namespace lordhost
