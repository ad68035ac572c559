/*
 * Gives the commands their file access, number parsing and day numbers. A file that cannot be
 * opened, read or written becomes a Failure and a bad number a UsageError, which main turns into
 * exit statuses 1 and 2. Dates go through DayNumber, which counts from DayZero, and DateText runs
 * the same count backwards.
 */
#include "tools/lordhost.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

namespace lordhost {

namespace {

// The lambda takes an unsigned char because tolower is undefined for negative values, which bytes
// from 0x80 up may be as plain char.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

constexpr std::chrono::sys_days DayZero =
    std::chrono::sys_days{std::chrono::year{1899} / std::chrono::December / 30};

} // namespace

fs::path FindFile(const fs::path& dir, const std::string& name) {
    const std::string wanted = Lower(name);
    std::error_code ec;
    // With an error code, a directory that cannot be opened gives an empty walk. The plain path is
    // then returned, and the caller's own read or write reports the trouble.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (Lower(entry.path().filename().string()) == wanted) return entry.path();
    }
    return dir / name;
}

bool Exists(const fs::path& path) {
    std::error_code ec;
    // An error counts as no file, and so does a directory of that name.
    return fs::is_regular_file(path, ec);
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Failure("error reading " + path.string());
    return bytes;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Failure("cannot write " + path.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows in the stream's state before the test
    // below.
    out.close();
    if (!out) throw Failure("error writing " + path.string());
}

void MakeDir(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // What stands on the disk decides, not the result of the call: a directory that was already
    // there is fine, and ec just adds the reason to the message.
    if (!fs::is_directory(dir)) {
        throw Failure("cannot create directory " + dir.string() + (ec ? ": " + ec.message() : ""));
    }
}

void RequireDir(const fs::path& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Failure("no such directory: " + dir.string());
}

std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines)
        out += line + "\r\n";
    return out;
}

long long ParseInt(const std::string& text, long long lo, long long hi, const std::string& what) {
    long long value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars accepts a minus but no plus, so a plus is stepped over here.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    // The end must be reached, so "12x" is refused; a number too big for long long shows in ec.
    if (text.empty() || ec != std::errc() || end != last || value < lo || value > hi) {
        throw UsageError(what + " must be a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", not \"" + text + "\"");
    }
    return value;
}

std::int32_t DayNumber(int year, int month, int day) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                        std::chrono::day{static_cast<unsigned>(day)}};
    // Whole days, negative before DayZero: 1 January 1900 is 2 and 29 December 1899 is -1.
    return static_cast<std::int32_t>((date - DayZero).count());
}

std::int32_t TodayNumber() {
    // The module takes the date as the local clock shows it, not UTC.
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    if (local == nullptr) throw Failure("cannot read the system date");
    // tm counts years from 1900 and months from 0.
    return DayNumber(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
}

std::string DateText(std::int32_t day) {
    using namespace std::chrono;
    // Far-off numbers (a garbled record) have no calendar year that prints sensibly.
    if (day < DayNumber(1, 1, 1) || day > DayNumber(9999, 12, 31)) return "no calendar date";
    // The range test above keeps the year to four digits; day 2 prints as 1900-01-01.
    const year_month_day ymd{DayZero + days{day}};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return buf;
}

} // namespace lordhost
