/*
 * Turns Markdown source into lines of plain ASCII, one block at a time. MarkdownToText splits the
 * input into source lines, Converter::Run picks a handler for the line at the cursor, and the
 * handler moves the cursor past its block and appends finished lines. Running text goes through
 * Inline, which strips markup and folds to ASCII, and then through Fill or LayTable, which turn
 * the Keep bytes back into spaces. That order matters, since Fill breaks at real spaces and must
 * still tell them from kept ones. Code blocks skip Inline and are only folded. Input that cannot
 * be converted ends the run with a TextError naming the source line.
 */
#include "tools/guide_text/markdown_text.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <regex>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Stands for a space inside a code span, or one of several in a row, until the
// text is filled: a command or a quoted text is never broken or squeezed.
constexpr char Keep = '\x01';

// The letters of Latin-1 (U+00C0 to U+00FF) without their marks.
const char* const Latin1[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I",  "I",
    "D", "N", "O", "O", "O", "O", "O",  "x", "O", "U", "U", "U", "U", "Y", "Th", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i",  "i",
    "d", "n", "o", "o", "o", "o", "o",  "/", "o", "u", "u", "u", "u", "y", "th", "y"};

// A code point outside the Latin1 table and the ASCII text that replaces it, which may be longer
// than one character.
struct Folding {
    char32_t code;
    const char* text;
};
// The few other characters the documents use.
const Folding Punctuation[] = {{0x00A0, " "}, {0x00B7, "|"},   {0x2013, "-"},  {0x2014, "--"},
                               {0x2018, "'"}, {0x2019, "'"},   {0x201C, "\""}, {0x201D, "\""},
                               {0x2022, "*"}, {0x2026, "..."}, {0x2192, "->"}, {0x2190, "<-"}};

// Does not return, so a caller can use it as a guard and go on as if its condition held. The line
// counts from 1.
[[noreturn]] void Refuse(int line, const std::string& why) {
    throw TextError("line " + std::to_string(line) + ": " + why);
}

std::string Hex(char32_t code) {
    const char* digits = "0123456789ABCDEF";
    std::string hex;
    // One digit for four bits, from the top down: 0x20AC gives U+20AC.
    for (int shift = 12; shift >= 0; shift -= 4)
        hex += digits[(code >> shift) & 0xF];
    return "U+" + hex;
}

// UTF-8 to ASCII; a tab becomes a space, any other control character or an
// unknown character is refused.
std::string Fold(const std::string& text, int line) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte == '\t') {
                out += ' ';
            } else if (byte < 0x20 && byte != static_cast<unsigned char>(Keep)) {
                Refuse(line, "a control character");
            } else if (byte == 0x7F) {
                Refuse(line, "a control character");
            } else {
                // Printable ASCII and the Keep byte pass through unchanged, so Fill and LayTable
                // can still see which spaces must hold.
                out += text[i];
            }
            ++i;
            continue;
        }
        // The lead byte tells the length of the sequence: C3 lies between C0 and E0, so 2. A
        // continuation byte in this place (80 to BF) gives 0 and is refused, as is a sequence cut
        // short by the end of the text.
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        if (length == 0 || i + static_cast<size_t>(length) > text.size())
            Refuse(line, "bytes that are no UTF-8");
        // The mask leaves the lead byte's payload bits. For C3 A9 it is 0x7F >> 2 = 0x1F, which
        // leaves 3; the loop then makes 3 << 6 | 0x29 = 0xE9, and Latin1 gives "e".
        char32_t code = byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) Refuse(line, "bytes that are no UTF-8");
            code = (code << 6) | (next & 0x3F);
        }
        i += static_cast<size_t>(length);
        if (code >= 0xC0 && code <= 0xFF) {
            out += Latin1[code - 0xC0];
            continue;
        }
        const auto folding = std::find_if(std::begin(Punctuation), std::end(Punctuation),
                                          [code](const Folding& f) { return f.code == code; });
        // A character in neither table stops the conversion, so no text is dropped silently. To
        // allow a new one, add it to Punctuation.
        if (folding == std::end(Punctuation)) Refuse(line, Hex(code) + " has no plain-text form");
        out += folding->text;
    }
    return out;
}

// The ASCII characters a backslash can escape in Inline. A space is not among them, so a backslash
// before a space stays in the text.
bool IsPunctuation(char c) {
    return c > 0x20 && c < 0x7F && !std::isalnum(static_cast<unsigned char>(c));
}

// Gives 0 when `at` is not on a backtick.
size_t BacktickRun(const std::string& text, size_t at) {
    size_t end = at;
    while (end < text.size() && text[end] == '`')
        ++end;
    return end - at;
}

// Where the code span opened by `run` backticks at `at` closes, or npos.
size_t CodeSpanEnd(const std::string& text, size_t at, size_t run) {
    // The closing run must be as long as the opening one. In ``a`b`` the search starts at the a,
    // passes the single backtick at 3 and returns 5.
    for (size_t i = at + run; i < text.size();) {
        if (text[i] != '`') {
            ++i;
            continue;
        }
        const size_t other = BacktickRun(text, i);
        if (other == run) return i;
        // The whole run is stepped over, so part of a longer run cannot close the span.
        i += other;
    }
    return std::string::npos;
}

// The text of one paragraph, cell or heading: code spans, escapes, strong
// emphasis and links taken out, then folded to ASCII.
std::string Inline(const std::string& text, int line) {
    std::string out;
    // The first branch that fits wins. Escapes come first, so an escaped star or backtick is
    // copied as text and not read as markup.
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && IsPunctuation(text[i + 1])) {
            out += text[i + 1];
            i += 2;
        } else if (c == '`') {
            const size_t run = BacktickRun(text, i);
            const size_t end = CodeSpanEnd(text, i, run);
            if (end == std::string::npos) {
                // An unclosed run is plain text. It is copied whole, or its tail might be taken
                // for the start of a shorter span.
                out.append(run, '`');
                i += run;
                continue;
            }
            std::string code = text.substr(i + run, end - i - run);
            // One space is taken off both ends, which lets a span hold a backtick at its edge: ``
            // ` `` gives a single backtick. A span of nothing but spaces keeps them.
            if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' &&
                code.find_first_not_of(' ') != std::string::npos)
                code = code.substr(1, code.size() - 2);
            std::replace(code.begin(), code.end(), ' ', Keep);
            out += code;
            i = end + run;
        } else if (text.compare(i, 2, "  ") == 0) {
            // Spaces laid on purpose, as in a quoted text of the program.
            const size_t end = text.find_first_not_of(' ', i);
            const size_t stop = end == std::string::npos ? text.size() : end;
            // The run ties its neighbours into one word for Fill: a, three spaces and b take five
            // columns and stay on one line.
            out.append(stop - i, Keep);
            i = stop;
        } else if (text.compare(i, 2, "**") == 0) {
            // The two stars are dropped wherever they stand, with no search for a partner. A
            // single star or an underscore falls to the last branch and is kept.
            i += 2;
        } else if (c == '[' || (c == '!' && i + 1 < text.size() && text[i + 1] == '[')) {
            // For an image this is the bracket after the exclamation mark, so images and links
            // alike leave their bracketed text.
            const size_t open = c == '!' ? i + 1 : i;
            const size_t close = text.find("](", open);
            const size_t end = close == std::string::npos ? close : text.find(')', close);
            // Without both "](" and a later ")" this is no link, and the character is copied as it
            // stands.
            if (end == std::string::npos) {
                out += c;
                ++i;
                continue;
            }
            // The label may hold markup of its own, so it is converted by a nested call. Its
            // result is already ASCII and passes the outer Fold unchanged, Keep bytes included.
            out += Inline(text.substr(open + 1, close - open - 1), line);
            const std::string target = text.substr(close + 2, end - close - 2);
            // A link within the document or beside it is its text alone.
            if (target.find("://") != std::string::npos) out += " (" + target + ")";
            i = end + 1;
        } else {
            out += c;
            ++i;
        }
    }
    // Folding comes last, so a character that turns into markup, such as the bullet U+2022 into a
    // star, is not read as such.
    return Fold(out, line);
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string TrimEnd(std::string text) {
    // When the text is nothing but spaces the search gives npos, and npos + 1 wraps to 0, so
    // everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// The words filled into lines of at most `width` columns.
Lines Fill(const std::string& text, int width, int firstIndent, int restIndent) {
    Lines lines;
    std::string current(static_cast<size_t>(firstIndent), ' ');
    // Tells whether the line holds a word yet; the size of current cannot, because it counts the
    // indent.
    bool empty = true;
    size_t start = 0;
    while (start < text.size()) {
        start = text.find_first_not_of(' ', start);
        if (start == std::string::npos) break;
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        // Done after the word is cut out, so a code span such as `git log` is measured and placed
        // as one word of 7 columns.
        std::replace(word.begin(), word.end(), Keep, ' ');
        start = end;
        // The 1 is the space before the word. At width 10 a line of 6 columns still takes a word
        // of 3 but not one of 4. The empty test lets a word longer than the width stand on a line
        // of its own without a blank line before it.
        if (!empty && current.size() + 1 + word.size() > static_cast<size_t>(width)) {
            lines.push_back(TrimEnd(current));
            current.assign(static_cast<size_t>(restIndent), ' ');
            empty = true;
        }
        current += (empty ? "" : " ") + word;
        empty = false;
    }
    // Text without a word gives no lines at all, not even the indent.
    if (!empty) lines.push_back(TrimEnd(current));
    return lines;
}

// A source line added to the text it goes on.
void Join(std::string& text, const std::string& line) {
    // The line end becomes one space. Without the Trim, the indent of a continued line would reach
    // Inline as a run of spaces and be kept as if laid on purpose.
    text += ' ';
    text += Trim(line);
}

void Append(Lines& out, const Lines& block) {
    out.insert(out.end(), block.begin(), block.end());
}

// ---- the blocks ------------------------------------------------------------

const std::regex ListMarker(R"(^( {0,3})([-*+]|[0-9]{1,9}[.)]) +(.*)$)");
// The second group is lazy, so closing hashes fall to the third: "## Title ##" gives level 2 and
// "Title".
const std::regex Heading(R"(^(#{1,6}) +(.*?)( +#+)? *$)");
// A cell of the line under a table's header. The colons are accepted but have no effect, as
// LayTable sets its columns to the left.
const std::regex RuleCell(R"(^:?-+:?$)");

bool IsBlank(const std::string& line) {
    return Trim(line).empty();
}
// Text after the backticks is ignored, so an opening fence may carry a language name, which is not
// printed.
bool IsFence(const std::string& line) {
    return Trim(line).rfind("```", 0) == 0;
}
bool IsTableRow(const std::string& line) {
    return Trim(line).rfind('|', 0) == 0;
}
// A line of four spaces passes too, which is why Run asks IsBlank first.
bool IsCode(const std::string& line) {
    return line.rfind("    ", 0) == 0 || line.rfind('\t', 0) == 0;
}

// A list may break into a paragraph with a bullet or with "1.", as on the web.
bool StartsList(const std::string& line, bool inParagraph) {
    std::smatch m;
    if (!std::regex_match(line, m, ListMarker)) return false;
    const std::string marker = m[2];
    // Inside a paragraph, a line starting "1990. " stays text while "- " and "1. " open a list.
    // Outside one, the number does not matter.
    return !inParagraph || !std::isdigit(static_cast<unsigned char>(marker[0])) || marker == "1." ||
           marker == "1)";
}

// A line that ends a paragraph or a list item without a blank line.
bool StartsBlock(const std::string& line, bool inParagraph) {
    // An indented line is not tested for, so it goes on with the paragraph or item and starts no
    // code block.
    return std::regex_match(line, Heading) || IsFence(line) || IsTableRow(line) ||
           StartsList(line, inParagraph);
}

// Cuts a row at the pipes that stand outside escapes and code spans. The row | a | `x \| y` |
// first gives four cells, empty ones at both ends, and then the two in the middle: a and `x | y`.
Lines SplitCells(const std::string& row) {
    Lines cells;
    std::string cell;
    const std::string text = Trim(row);
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            // The backslash stays for Inline to take out later; here the pair is just kept from
            // closing the cell.
            cell += text.substr(i, 2);
            i += 2;
        } else if (text[i] == '`') {
            const size_t run = BacktickRun(text, i);
            const size_t end = CodeSpanEnd(text, i, run);
            const size_t stop = end == std::string::npos ? i + run : end + run;
            // A pipe in code is written \| so the row still reads as a table.
            cell += std::regex_replace(text.substr(i, stop - i), std::regex(R"(\\\|)"), "|");
            i = stop;
        } else if (text[i] == '|') {
            cells.push_back(Trim(cell));
            cell.clear();
            ++i;
        } else {
            cell += text[i++];
        }
    }
    cells.push_back(Trim(cell));
    // The outer pipes close no cell.
    if (!cells.empty() && cells.front().empty()) cells.erase(cells.begin());
    // One empty cell at most goes at either end, so an empty outer column survives: | | b | gives
    // an empty cell and b.
    if (!cells.empty() && cells.back().empty() && text.back() == '|') cells.pop_back();
    return cells;
}

// LayTable indexes the rows by the header's columns, so each row must have as many cells as the
// header. TableBlock sees to that.
struct Table {
    Lines header;
    std::vector<Lines> rows;
};

Lines LayTable(const Table& table, int width) {
    const size_t columns = table.header.size();
    // Cells are ASCII by now and a Keep byte counts like the space it becomes, so size() is the
    // width on screen.
    std::vector<size_t> widths(columns, 0);
    for (size_t c = 0; c < columns; ++c)
        widths[c] = table.header[c].size();
    for (const Lines& row : table.rows)
        for (size_t c = 0; c < columns; ++c)
            widths[c] = std::max(widths[c], row[c].size());
    // Two columns of margin and two between neighbours: widths 5 and 7 need 2 + 2 + 12 = 16.
    size_t total = 2 + 2 * (columns - 1);
    for (size_t w : widths)
        total += w;

    Lines out;
    if (total <= static_cast<size_t>(width)) {
        auto line = [&](const Lines& cells) {
            std::string text = " ";
            for (size_t c = 0; c < columns; ++c) {
                std::string cell = cells[c];
                std::replace(cell.begin(), cell.end(), Keep, ' ');
                text += ' ';
                text += cell;
                // The 1 and the space put before the next cell make the gap of two.
                text.append(widths[c] - cell.size() + 1, ' ');
            }
            out.push_back(TrimEnd(text));
        };
        line(table.header);
        Lines rule;
        for (size_t w : widths)
            rule.push_back(std::string(w, '-'));
        line(rule);
        for (const Lines& row : table.rows)
            line(row);
        return out;
    }
    // Too wide for columns: each row an entry, its first cell as the title and
    // the others below it, each named by its column when there are several.
    for (const Lines& row : table.rows) {
        if (!out.empty()) out.push_back("");
        Append(out, Fill(row[0], width, 2, 4));
        for (size_t c = 1; c < columns; ++c) {
            if (row[c].empty()) continue;
            // The first column's heading is not printed in this form, and with two columns neither
            // is the second's.
            const std::string text = columns == 2 ? row[c] : table.header[c] + ": " + row[c];
            Append(out, Fill(text, width, 6, 6));
        }
    }
    return out;
}

// The state of one conversion: the source lines, the cursor `at` and the lines written. A handler
// is entered with `at` on the first line of its block and must move it past at least that line, or
// Run would not end.
struct Converter {
    Lines source;
    int width;
    size_t at = 0;
    Lines out;

    // Blocks of several lines save this before moving on, so that an error in their text names the
    // line where it began.
    int LineNumber() const { return static_cast<int>(at) + 1; }

    // A block asks for the gap before itself, and the first one gets none.
    void Separate(int blanks) {
        if (out.empty()) return;
        for (int k = 0; k < blanks; ++k)
            out.push_back("");
    }

    void Code() {
        Lines block;
        // Blank lines are taken in, so code with gaps stays one block; those at its end are
        // removed below and leave the gap to the next block.
        while (at < source.size() && (IsCode(source[at]) || IsBlank(source[at]))) {
            std::string line = source[at];
            // A tab stands for the next stop of 8 columns.
            std::string expanded;
            for (char c : line) {
                if (c == '\t') {
                    // After 3 characters a tab adds 5 spaces, after 8 a full 8. This must come
                    // before Fold, which would make the tab a single space.
                    expanded.append(8 - expanded.size() % 8, ' ');
                } else {
                    expanded += c;
                }
            }
            block.push_back(TrimEnd(Fold(expanded, LineNumber())));
            ++at;
        }
        while (!block.empty() && block.back().empty())
            block.pop_back();
        Separate(1);
        Append(out, block);
    }

    void Fenced() {
        // Kept for the error, because the missing end is noticed only when the cursor is past the
        // last line.
        const int opened = LineNumber();
        ++at;
        Lines block;
        while (at < source.size() && !IsFence(source[at])) {
            // Set in by four columns, like an indented block, and not filled, so long lines may
            // pass the width.
            block.push_back(TrimEnd("    " + Fold(source[at], LineNumber())));
            ++at;
        }
        if (at == source.size()) Refuse(opened, "a code fence that is never closed");
        ++at;
        Separate(1);
        Append(out, block);
    }

    // The match points into source[at], so that line must stay unchanged while m is in use.
    void Title(const std::smatch& m) {
        const int level = static_cast<int>(m[1].length());
        const Lines lines = Fill(Inline(m[2], LineNumber()), width, 0, 0);
        ++at;
        size_t longest = 0;
        for (const std::string& line : lines)
            longest = std::max(longest, line.size());
        Separate(level <= 2 ? 2 : 1);
        Append(out, lines);
        // Levels 1, 2 and 3 are underlined with =, - and ~, as long as the longest line of the
        // filled heading. Deeper levels get no underline.
        if (level <= 3) out.push_back(std::string(longest, "=-~"[level - 1]));
    }

    void Paragraph() {
        const int first = LineNumber();
        // The first line is taken untested. A line with a leading pipe that opens no table also
        // ends up here; StartsBlock would stop at it and the cursor would stay put.
        std::string text = Trim(source[at++]);
        while (at < source.size() && !IsBlank(source[at]) && !StartsBlock(source[at], true))
            Join(text, source[at++]);
        Separate(1);
        Append(out, Fill(Inline(text, first), width, 0, 0));
    }

    void List() {
        Separate(1);
        for (;;) {
            std::smatch m;
            // Run or the end of this loop has already seen StartsList hold for this line, so the
            // groups are filled.
            std::regex_match(source[at], m, ListMarker);
            const int first = LineNumber();
            const std::string marker = m[2];
            std::string text = m[3];
            ++at;
            // With false, an item numbered other than 1 ends the one before it, unlike in a
            // paragraph.
            while (at < source.size() && !IsBlank(source[at]) && !StartsBlock(source[at], false))
                Join(text, source[at++]);
            // Later lines stand under the text, not the marker: for "12." that is 2 + 3 + 1 = 6
            // columns.
            const int indent = 2 + static_cast<int>(marker.size()) + 1;
            Append(out, Fill(marker + ' ' + Inline(text, first), width, 2, indent));
            // Items apart by a blank line are still one list.
            size_t next = at;
            while (next < source.size() && IsBlank(source[next]))
                ++next;
            // When the list ends here the cursor stays on the blank lines, which Run skips.
            if (next == source.size() || !StartsList(source[next], false)) return;
            // However many blank lines stood between two items, one is written.
            if (next != at) out.push_back("");
            at = next;
        }
    }

    bool TableHere() {
        if (at + 1 >= source.size() || !IsTableRow(source[at + 1])) return false;
        const Lines rule = SplitCells(source[at + 1]);
        // all_of holds for no cells at all, so a line of one bare pipe has to be turned away by
        // the empty test.
        return !rule.empty() && std::all_of(rule.begin(), rule.end(), [](const std::string& c) {
            return std::regex_match(c, RuleCell);
        });
    }

    void TableBlock() {
        const int first = LineNumber();
        const Lines header = SplitCells(source[at]);
        Table table;
        for (const std::string& cell : header)
            table.header.push_back(Inline(cell, first));
        at += 2;
        while (at < source.size() && IsTableRow(source[at])) {
            Lines cells = SplitCells(source[at]);
            if (cells.size() > header.size()) Refuse(LineNumber(), "a table row of too many cells");
            // A short row is padded with empty cells, as LayTable reads a cell for every column.
            cells.resize(header.size());
            Lines row;
            for (const std::string& cell : cells)
                row.push_back(Inline(cell, LineNumber()));
            table.rows.push_back(row);
            ++at;
        }
        Separate(1);
        Append(out, LayTable(table, width));
    }

    // The order of the tests matters: a fence is tried before code, so one indented by four spaces
    // still opens a fenced block, and Paragraph takes whatever nothing else claims.
    void Run() {
        while (at < source.size()) {
            const std::string& line = source[at];
            std::smatch m;
            if (IsBlank(line)) {
                ++at;
            } else if (IsFence(line)) {
                Fenced();
            } else if (IsCode(line)) {
                Code();
            } else if (std::regex_match(line, m, Heading)) {
                Title(m);
            } else if (IsTableRow(line) && TableHere()) {
                TableBlock();
            } else if (StartsList(line, false)) {
                List();
            } else {
                Paragraph();
            }
        }
    }
};

} // namespace

std::string MarkdownToText(const std::string& markdown, int width) {
    Converter converter;
    converter.width = width;
    size_t start = 0;
    // A final LF ends the last line and opens no empty one after it. Empty input gives no lines
    // and an empty result.
    while (start < markdown.size()) {
        size_t end = markdown.find('\n', start);
        if (end == std::string::npos) end = markdown.size();
        std::string line = markdown.substr(start, end - start);
        // Input with CR LF line ends reads the same as input with LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        converter.source.push_back(line);
        start = end + 1;
    }
    converter.Run();
    std::string text;
    for (const std::string& line : converter.out)
        text += line + "\n";
    return text;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 40);
    for (char c : text) {
        // Expects bare LFs, as MarkdownToText gives them; a CR LF would come out as CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
