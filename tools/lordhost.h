// lordhost: a stand-in for the host game's side of its files, for sysops and tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/player_record.h"
#include "platform/failure.h"
#include "services/daily_record.h"
#include "services/host_files.h"

namespace lordhost {

namespace fs = std::filesystem;

// Bad command line: exit status 2 with a usage line.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file that cannot be read or written is a Failure: exit status 1.

using Args = std::vector<std::string>;

// ---- files (host_files.cpp) ----

// The file in dir whose name matches name case-blind, else dir/name with the given spelling,
// so that rewriting an existing "PLAYER.DAT" never leaves a second "Player.Dat" beside it.
fs::path FindFile(const fs::path& dir, const std::string& name);
bool Exists(const fs::path& path);
std::string ReadBytes(const fs::path& path);
void WriteBytes(const fs::path& path, const std::string& bytes);
// Creates dir when missing; a dir that names a non-directory is a file error.
void MakeDir(const fs::path& dir);
void RequireDir(const fs::path& dir);
// Joins lines, each ended by CR LF.
std::string CrLfLines(const std::vector<std::string>& lines);

// ---- numbers and dates (host_files.cpp) ----

// Whole text as a decimal integer within [lo, hi], else UsageError naming what.
long long ParseInt(const std::string& text, long long lo, long long hi, const std::string& what);
// Days since 30 December 1899.
std::int32_t DayNumber(int year, int month, int day);
std::int32_t TodayNumber();
// "YYYY-MM-DD" for a day number.
std::string DateText(std::int32_t day);

// ---- Player.Dat (player_file.cpp) ----

// The record's layout and size are the module's own (host/player_record.h).

struct Warrior {
    std::uint8_t count = 0;
    std::string name; // at most 20 bytes; only the first count bytes are meaningful
    std::int16_t level = 0;
    std::uint8_t sex = 0;
};

Warrior ParseWarrior(const std::string& arg);
std::string EncodeWarrior(const Warrior& w);
std::vector<Warrior> ReadPlayers(const fs::path& dir);
void WritePlayers(const fs::path& dir, const std::vector<Warrior>& warriors);
std::string NameOf(const Warrior& w); // the first count bytes, at most 20
std::string StripCodes(const std::string& text);
std::string DescribeWarrior(std::size_t player, const Warrior& w);

int CmdPlayers(const Args& args);

// ---- KESTRO.DTE (daily_file.cpp) ----

inline constexpr const char* DailyFileName = RowOf(HostFile::DailyRecord).name;

// Whole 4-byte records of the file, empty when it is missing.
std::vector<std::int32_t> ReadDays(const fs::path& dir);
std::string DescribeDay(std::int32_t day);

int CmdDay(const Args& args);

// ---- drop file and module list (drop_file.cpp) ----

// The 14 drop-file fields in order, with the stand-in's defaults.
std::vector<std::string> DefaultDropFields();
void WriteDropFile(const fs::path& dir, const std::string& node,
                   const std::vector<std::string>& fields);

int CmdDrop(const Args& args);
int CmdThirdParty(const Args& args);

// ---- show (show.cpp) ----

std::string RenderHostColours(const std::string& text);
int CmdShow(const Args& args);

// ---- the host's own appends (append_file.cpp) ----

int CmdAppend(const Args& args);

// ---- main (lordhost_main.cpp) ----

int CmdSample(const Args& args);

} // namespace lordhost
