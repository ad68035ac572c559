#pragma once
// The game's files that the module reads or writes, in one table: each one's
// name, its lock marker, who writes it and what --check says when it is
// missing. Every path and marker of them is built from it, by the module and
// by the stand-in host alike.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>

enum class HostFile { Players, DailyRecord, News, Tavern, ModuleList, Mail };

// The game alone (the module only reads it), the module alone, or both: the
// game, other modules' installers and this module.
enum class Writers { Game, Module, Shared };

struct HostFileRow {
    HostFile file;
    // As the game spells it; "<n>" stands for a player's number.
    const char* name;
    // The name with its last letter an X: a node makes it before it reads or
    // writes the file, and removes it when done.
    const char* marker;
    Writers writers;
    // What --check tells the sysop to do when it is missing; nullptr when a
    // run makes it.
    const char* whenMissing;
};

inline constexpr HostFileRow HostFiles[] = {
    {HostFile::Players, "Player.Dat", "Player.DaX", Writers::Game,
     "the program must sit in the game's directory"},
    {HostFile::DailyRecord, "KESTRO.DTE", "KESTRO.DTX", Writers::Module, "type KESTRO INSTALL"},
    {HostFile::News, "LogNow.TXT", "LogNow.TXX", Writers::Shared, nullptr},
    {HostFile::Tavern, "DarkBar.TXT", "DarkBar.TXX", Writers::Shared, nullptr},
    {HostFile::ModuleList, "3RDPARTY.DAT", "3rdparty.daX", Writers::Shared, "type KESTRO INSTALL"},
    {HostFile::Mail, "MAIL<n>.DAT", "MAIL<n>.DAX", Writers::Shared, nullptr},
};

constexpr bool RowsInOrder() {
    size_t i = 0;
    for (const HostFileRow& row : HostFiles)
        if (static_cast<size_t>(row.file) != i++) return false;
    return i == static_cast<size_t>(HostFile::Mail) + 1;
}
static_assert(RowsInOrder(), "one row for each file, in the order of HostFile");

constexpr const HostFileRow& RowOf(HostFile file) {
    return HostFiles[static_cast<size_t>(file)];
}

// A name of the table with `player` for "<n>".
inline std::string NameFor(const char* name, int player) {
    std::string text = name;
    const size_t at = text.find("<n>");
    if (at != std::string::npos) text.replace(at, 3, std::to_string(player));
    return text;
}

inline std::string HostFileName(HostFile file, int player = 0) {
    return NameFor(RowOf(file).name, player);
}

// Whether `leaf` is a name of the table (a file's or a marker's), in any
// case; "<n>" takes any number.
inline bool NameMatches(const char* name, const std::string& leaf) {
    const std::string pattern = name;
    auto same = [](char a, char b) {
        return std::toupper(static_cast<unsigned char>(a)) ==
               std::toupper(static_cast<unsigned char>(b));
    };
    const size_t at = pattern.find("<n>");
    if (at == std::string::npos)
        return leaf.size() == pattern.size() &&
               std::equal(leaf.begin(), leaf.end(), pattern.begin(), same);
    const size_t tail = pattern.size() - at - 3;
    if (leaf.size() <= at + tail) return false;
    for (size_t i = 0; i < at; ++i)
        if (!same(leaf[i], pattern[i])) return false;
    for (size_t i = 0; i < tail; ++i)
        if (!same(leaf[leaf.size() - tail + i], pattern[at + 3 + i])) return false;
    for (size_t i = at; i < leaf.size() - tail; ++i)
        if (!std::isdigit(static_cast<unsigned char>(leaf[i]))) return false;
    return true;
}

// The file in the game's directory (the program's): "<n>" is `player`.
std::string HostPath(HostFile file, int player = 0);
