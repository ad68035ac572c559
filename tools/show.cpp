/*
 * Prints a readable report on a game directory: mail files, the news and tavern texts, and the
 * daily records set beside the players. CmdShow checks its arguments, then runs these parts in
 * that order, each writing straight to standard output. Mail and text files pass through
 * SplitLines, which also counts odd line endings for a closing note. Mail lines are then gathered
 * into Blocks and summarised, while text lines are printed raw or with their colour codes turned
 * into ANSI sequences.
 */
#include "tools/lordhost.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string_view>

namespace lordhost {

namespace {

struct TextFile {
    std::vector<std::string> lines;
    std::size_t notCrLf = 0; // lines the host would not see ended as it writes them
};

// Splits on LF and drops one CR before it, so "a\r\nb\n" gives "a" and "b" with notCrLf at 1. A
// final LF adds no empty line after it, and empty input gives no lines.
TextFile SplitLines(const std::string& bytes) {
    TextFile file;
    std::size_t at = 0;
    while (at < bytes.size()) {
        auto end = bytes.find('\n', at);
        const bool hasLf = end != std::string::npos;
        if (!hasLf) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        const bool hasCr = !line.empty() && line.back() == '\r';
        if (hasCr) line.pop_back();
        // A last line cut off without LF counts here even if it ends in CR; a line lacking both
        // counts once.
        if (!hasLf || !hasCr) ++file.notCrLf;
        file.lines.push_back(std::move(line));
        at = end + 1;
    }
    return file;
}

void NoteLineEnds(const TextFile& file) {
    if (file.notCrLf > 0) {
        std::cout << "  note: " << file.notCrLf << " line(s) not ended by CR LF\n";
    }
}

// PC colour number to the ANSI colour digit; 8 and up are the bright halves.
std::string AnsiFor(int pc) {
    // Indexed by the low three bits of the PC number, since the two palettes order their colours
    // differently. PC 12 picks entry 4, which is 1, and gives "\x1b[1;31m". The number must not be
    // negative, or the index leaves the table.
    static constexpr int AnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return std::string("\x1b[") + (pc >= 8 ? "1" : "0") + ";3" + std::to_string(AnsiOrder[pc % 8]) +
           "m";
}

// Maps '1' to '9' onto 1 to 9 and the characters of High onto 10 to 15, so '0' is 10 and '%' is
// 15. Anything else gives -1, which callers must test before using AnsiFor.
int HostColourOf(char selector) {
    if (selector >= '1' && selector <= '9') return selector - '0';
    static constexpr std::string_view High = "0!@#$%";
    const auto at = High.find(selector);
    return at == std::string_view::npos ? -1 : static_cast<int>(10 + at);
}

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// One announcement with the codes that follow it. Skill uses are counted apart from the credits
// because each code line stands for a single use.
struct Block {
    std::string announcement;
    bool announced = false;
    std::vector<std::string> credits;
    long long skillUses = 0;
};

// A line the module writes as a mail code: grave accent, code letter, amount.
bool ReadCode(const std::string& line, Block& block) {
    if (line.size() < 2 || line[0] != '`') return false;
    const char code = line[1];
    const std::string_view rest = std::string_view(line).substr(2);
    const char* what = nullptr;
    switch (code) {
    case 'G':
        what = "gold";
        break;
    case ';':
        what = "hitpoints";
        break;
    case 'E':
        what = "experience";
        break;
    case '}':
        what = "charm";
        break;
    case 'S':
        if (rest.empty()) {
            ++block.skillUses;
        } else {
            block.credits.push_back("unreadable code line \"" + line + "\"");
        }
        return true;
    default:
        // Other letters may be colour codes opening an announcement, as in "`2Hello", so the line
        // is handed back as text.
        return false;
    }
    // The amount stays text and is never converted, so a very long number cannot overflow.
    if (AllDigits(rest)) {
        // g++ 12 at -O3 takes the string copies here for overlapping ones (its
        // bug 105651): only this spot is silenced.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        block.credits.push_back("+" + std::string(rest) + " " + what);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    } else {
        block.credits.push_back("unreadable code line \"" + line + "\"");
    }
    return true;
}

std::string Summary(const Block& block) {
    // A copy, so the skill total can be added last without changing the block; three bare "`S"
    // lines end up as "+3 skill uses".
    std::vector<std::string> parts = block.credits;
    // g++ 12 at -O3 takes the string copies here for overlapping ones (its
    // bug 105651): only this spot is silenced.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    if (block.skillUses > 0) {
        parts.push_back("+" + std::to_string(block.skillUses) +
                        (block.skillUses == 1 ? " skill use" : " skill uses"));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    }
    if (parts.empty()) return "nothing credited";
    std::string out;
    for (const auto& p : parts)
        out += (out.empty() ? "" : ", ") + p;
    return out;
}

void ShowMailFile(const fs::path& path) {
    const std::string label = path.filename().string();
    const TextFile file = SplitLines(ReadBytes(path));
    std::vector<Block> blocks;
    for (const auto& line : file.lines) {
        if (line.empty()) continue;
        // Codes that come before any text still need a block; it is later shown as "(no
        // announcement)".
        if (blocks.empty()) blocks.emplace_back();
        if (ReadCode(line, blocks.back())) continue;
        // A text line opens a new block once the current one holds anything. Two text lines in a
        // row therefore make two blocks, the first with "nothing credited".
        if (blocks.back().announced || !blocks.back().credits.empty() ||
            blocks.back().skillUses > 0) {
            blocks.emplace_back();
        }
        blocks.back().announcement = line;
        blocks.back().announced = true;
    }
    if (blocks.empty()) std::cout << label << ": no mail\n";
    for (const auto& b : blocks) {
        std::cout << label << ": "
                  << (b.announced ? "\"" + b.announcement + "\"" : "(no announcement)") << " -> "
                  << Summary(b) << '\n';
    }
    NoteLineEnds(file);
}

void ShowMail(const fs::path& dir) {
    std::vector<std::pair<long long, fs::path>> mails;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        // Only this copy is upper-cased for matching; the entry's own path is kept, so the file is
        // opened and labelled under its real name.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (!NameMatches(RowOf(HostFile::Mail).name, name)) continue;
        // Cuts the four characters before the number and the four after it: "MAIL12.DAT" has 10,
        // leaving 2, "12".
        const std::string number = name.substr(4, name.size() - 8);
        // At most nine digits keeps std::stoll within range, so it cannot throw for size.
        if (number.size() > 9 || !entry.is_regular_file()) continue;
        mails.emplace_back(std::stoll(number), entry.path());
    }
    // Sorting by number puts MAIL2 before MAIL10, which directory order does not promise.
    std::sort(mails.begin(), mails.end());
    if (mails.empty()) std::cout << "MAIL<n>.DAT: none\n";
    for (const auto& [number, path] : mails)
        ShowMailFile(path);
}

void ShowTextFile(const fs::path& dir, const std::string& name, bool raw) {
    const fs::path path = FindFile(dir, name);
    if (!Exists(path)) {
        std::cout << name << ": missing\n";
        return;
    }
    const TextFile file = SplitLines(ReadBytes(path));
    std::cout << path.filename().string() << ": " << file.lines.size() << " line(s)\n";
    for (const auto& line : file.lines) {
        std::cout << "  " << (raw ? line : RenderHostColours(line)) << '\n';
    }
    NoteLineEnds(file);
}

void ShowDays(const fs::path& dir) {
    const fs::path path = FindFile(dir, DailyFileName);
    if (!Exists(path)) {
        std::cout << DailyFileName << ": missing\n";
        return;
    }
    const auto days = ReadDays(dir);
    std::cout << path.filename().string() << ": " << days.size() << " record(s)";
    // Bytes left over after the last group of four are reported: a 10-byte file has 2 stray bytes.
    if (const auto extra = ReadBytes(path).size() % 4; extra != 0) {
        std::cout << " and " << extra << " stray byte(s)";
    }
    std::cout << '\n';
    const fs::path players = FindFile(dir, HostFileName(HostFile::Players));
    if (!Exists(players)) {
        std::cout << "  no Player.Dat to name the records\n";
        return;
    }
    const auto warriors = ReadPlayers(dir);
    // Records and players are paired by index alone. Players past the end of the records get "no
    // record", and surplus records are only counted below.
    for (std::size_t i = 0; i < warriors.size(); ++i) {
        const std::string name = StripCodes(NameOf(warriors[i]));
        std::cout << "  player " << i << " " << (name.empty() ? "(empty)" : name) << ": "
                  << (i < days.size() ? DescribeDay(days[i]) : "no record") << '\n';
    }
    if (days.size() > warriors.size()) {
        std::cout << "  " << days.size() - warriors.size()
                  << " more record(s) beyond the last player\n";
    }
}

} // namespace

// Turns "`%Hi" into "\x1b[1;37mHi\x1b[0m". An accent with an unknown selector is dropped together
// with that selector.
std::string RenderHostColours(const std::string& text) {
    std::string out;
    bool coloured = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '`') {
            out += text[i];
            continue;
        }
        // Steps onto the selector so it is not printed as text; an accent at the very end has none
        // and is dropped.
        if (++i == text.size()) break;
        if (const int pc = HostColourOf(text[i]); pc >= 0) {
            out += AnsiFor(pc);
            coloured = true;
        }
    }
    // Resets the terminal so a colour does not run into the next output; text without colours
    // gains no escape sequences.
    if (coloured) out += "\x1b[0m";
    return out;
}

// Arguments are all checked before anything is printed, and --raw may stand before or after the
// directory. It affects the news and tavern texts only.
int CmdShow(const Args& args) {
    bool raw = false;
    std::vector<std::string> rest;
    for (const auto& a : args) {
        if (a == "--raw") {
            raw = true;
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + a);
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() != 1) throw UsageError("show needs one DIR");
    const fs::path dir = rest[0];
    RequireDir(dir);
    ShowMail(dir);
    ShowTextFile(dir, HostFileName(HostFile::News), raw);
    ShowTextFile(dir, HostFileName(HostFile::Tavern), raw);
    ShowDays(dir);
    return 0;
}

} // namespace lordhost
