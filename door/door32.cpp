#include "door/door32.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "door/outside_text.h"
#include "platform/file_facts.h"
#include "platform/files.h"

namespace {

// Without the CR of its CR LF, and the blanks some BBSes pad a number with.
std::string Trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    size_t first = 0, last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// A descriptor, or a Windows handle, is never negative and fits 18 digits.
bool WholeNumber(const std::string& text, int64_t& into) {
    if (text.empty() || text.size() > 18) return false;
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return false;
    into = std::stoll(text);
    return true;
}

const char* CommName(int64_t comm) {
    return comm == 0 ? "local" : comm == 1 ? "serial" : "telnet";
}

} // namespace

std::string Door32FileOf(const std::string& portSetting, const std::string& programDir,
                         const std::string& node) {
    std::string file = portSetting.substr(std::char_traits<char>::length(Door32Prefix));
    const std::string mark = "<node>";
    for (size_t at = file.find(mark); at != std::string::npos; at = file.find(mark, at))
        file.replace(at, mark.size(), node);
    return IsAbsolutePath(file) ? file : programDir + file;
}

Door32Line ParseDoor32(const std::string& text, const std::string& file, bool cutShort) {
    struct Line {
        std::string text;
        bool cut = false; // runs on past what was read
    };
    std::vector<Line> lines;
    for (size_t start = 0; start < text.size() && lines.size() < 2;) {
        size_t end = text.find('\n', start);
        const bool cut = end == std::string::npos && cutShort;
        if (end == std::string::npos) end = text.size();
        lines.push_back({Trimmed(text.substr(start, end - start)), cut});
        start = end + 1;
    }
    // A number cut short is no number: its digits go on.
    const auto notANumber = [&](int number, const std::string& what) {
        const Line& at = lines[static_cast<size_t>(number - 1)];
        return Failure(file + " line " + std::to_string(number) + ", the " + what +
                       ", is not a number: " + Quoted(at.text, at.cut));
    };
    if (!lines.empty() && lines[0].cut) throw notANumber(1, "comm type");
    if (lines.size() < 2)
        throw Failure(file + (lines.empty() ? " is empty" : " ends after line 1") +
                      ": line 2 names the caller's line");
    int64_t comm = 0;
    if (!WholeNumber(lines[0].text, comm)) throw notANumber(1, "comm type");
    if (comm > 2)
        throw Failure(file + " line 1 gives comm type " + lines[0].text +
                      ", not 0 (local), 1 (serial) or 2 (telnet)");
    Door32Line line;
    line.file = file;
    line.comm = static_cast<Door32Comm>(comm);
    // A local call names no line, whatever line 2 holds.
    if (line.comm != Door32Comm::Local &&
        (lines[1].cut || !WholeNumber(lines[1].text, line.handle)))
        throw notANumber(2, Door32HandleWord);
    return line;
}

Door32Line ReadDoor32(const std::string& file) {
    // A BBS writes a dozen short lines; the two read are the first.
    constexpr int64_t MostDoor32Bytes = 4096;
    const std::string found = ResolvePath(file);
    // Its directory too may be the BBS's to make for the call.
    const PathFacts facts = ExaminePath(found);
    if (facts.kind == PathKind::Missing && facts.notReadable.empty())
        throw Failure(file + " is missing");
    if (facts.kind == PathKind::Missing)
        throw Failure(found + " cannot be examined: " + facts.notReadable);
    if (facts.kind != PathKind::File) throw Failure(found + " is not a file");
    const TextStart start = ReadOutsideTextStart(found, MostDoor32Bytes);
    return ParseDoor32(start.text, found, start.cutShort);
}

std::string Door32Text(const Door32Line& line) {
    const auto comm = static_cast<int64_t>(line.comm);
    std::string text = "comm type " + std::to_string(comm) + " (" + CommName(comm) + ")";
    if (line.comm != Door32Comm::Local)
        text += std::string(", ") + Door32HandleWord + " " + std::to_string(line.handle);
    return text;
}
