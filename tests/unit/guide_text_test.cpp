// The sysop's guide as plain text for the release archive.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tools/guide_text/markdown_text.h"

namespace {

// One conversion: the Markdown source, the exact text expected from it, and the column limit, 40
// unless the case sets its own to bring about a certain break.
struct Case {
    const char* what;
    std::string markdown;
    std::string text;
    int width = 40;
};

// A table stays in columns while it fits the width. In one too wide, each row becomes its first
// cell with the other cells indented below it. With two columns the header row is dropped; with
// more, each of those cells is led by its column's name, and an empty cell is left out altogether.
TEST(GuideText, EachKindOfBlockIsLaidOutAsPlainText) {
    // The widths are chosen to sit right at a break. A line may fill the width exactly: "The quick
    // brown fox jumps over the lazy" has 39 characters at width 39. At 21, "Set" and the
    // 18-character code span would need 22, so the span moves down whole, while the quoted text
    // may still break at a single space. At 26, the first bullet line has 22 characters and "
    // five" would make 27, so that word hangs under the text.
    const std::vector<Case> cases = {
        {"heading levels and the blank lines before them",
         "# Title\n\nSome words.\n\n## Part two ##\n\nMore.\n\n### Small\n\nLast.\n",
         "Title\n=====\n\nSome words.\n\n\nPart two\n--------\n\nMore.\n\nSmall\n~~~~~\n\nLast.\n"},
        {"a paragraph filled to the width, its source lines joined",
         "The quick brown fox jumps over the lazy\ndog and runs far away from the farm.\n",
         "The quick brown fox jumps over the lazy\ndog and runs far away from the farm.\n", 39},
        {"a word longer than the width has a line of its own",
         "a /very/long/path/that/does/not/fit/anywhere/at/all b\n",
         "a\n/very/long/path/that/does/not/fit/anywhere/at/all\nb\n", 20},
        {"code spans, escapes and strong emphasis lose their marks",
         "**Bold** `KESTRO.EXE *` and \\*stars\\* and `` `G<gold> ``\n",
         "Bold KESTRO.EXE * and *stars* and\n`G<gold>\n", 36},
        {"a code span and a quoted text keep their spaces",
         "Set `Port1 = /dev/ttyS0` to get \"wheel...  not me!\" on it\n",
         "Set\nPort1 = /dev/ttyS0 to\nget \"wheel...  not\nme!\" on it\n", 21},
        {"links become their text; a web address stays",
         "See [the settings](#the-settings) and [KESTRO](https://example.org/k).\n",
         "See the settings and KESTRO\n(https://example.org/k).\n", 30},
        {"an indented code block is kept, long lines too",
         "Type:\n\n    cp a b\n      && cd /a/very/long/directory/name/indeed\n\nDone.\n",
         "Type:\n\n    cp a b\n      && cd /a/very/long/directory/name/indeed\n\nDone.\n", 20},
        {"a fenced block is kept and indented", "```\nls -l\n  x\n```\n", "    ls -l\n      x\n"},
        {"bullets and numbers hang their lines under the text",
         "- one two three four five six\n  seven\n- eight\n\n1. nine ten eleven twelve\n2. x\n",
         "  - one two three four\n    five six seven\n  - eight\n\n  1. nine ten eleven\n     "
         "twelve\n"
         "  2. x\n",
         26},
        {"a list breaks into a paragraph, a number other than 1 does not",
         "Text\n- item\n\nYear\n1984. was a year\n", "Text\n\n  - item\n\nYear 1984. was a year\n"},
        {"a narrow table in columns", "| key | value |\n|---|:--:|\n| `a` | one |\n| bb | |\n",
         "  key  value\n  ---  -----\n  a    one\n  bb\n"},
        {"a wide table of two columns: each row a term and its text",
         "| status | the run ended |\n|---|---|\n| 0 | through the farewell, or a sysop run "
         "finished |\n| 1 | on a failure |\n",
         "  0\n      through the farewell, or a\n      sysop run finished\n\n  1\n      on a "
         "failure\n",
         34},
        {"a wide table of more columns names each cell by its column",
         "| line | meaning | what to do |\n|---|---|---|\n| `a \\| b` | a pipe in code | "
         "nothing at all, ever |\n| c | | mend it |\n",
         "  a | b\n      meaning: a pipe in code\n      what to do: nothing at all,\n      ever\n\n"
         "  c\n      what to do: mend it\n",
         34},
        {"characters outside ASCII folded",
         "Contents: A \xC2\xB7 B, 4 \xC3\x97 p, \xC3\xBF\xC3\xBB\n",
         "Contents: A | B, 4 x p, yu\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MarkdownToText(c.markdown, c.width), c.text);
    }
}

TEST(GuideText, WhatHasNoPlainFormIsRefusedWithItsLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ok\n\nA snowman \xE2\x98\x83 here\n", "line 3: U+2603 has no plain-text form"},
        {"ok\nbad \xC3 byte\n", "line 1: bytes that are no UTF-8"},
        {"bell \x07\n", "line 1: a control character"},
        {"x\n\n```\nnever closed\n", "line 3: a code fence that is never closed"},
        {"| a |\n|---|\n| b | c |\n", "line 3: a table row of too many cells"},
    };
    for (const auto& [markdown, message] : cases) {
        SCOPED_TRACE(message);
        try {
            MarkdownToText(markdown);
            // Reached only when the conversion returns normally, which would let text with no
            // plain form through unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const TextError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

// The converter itself ends lines in a bare line feed; this separate step adds the carriage
// returns, on empty lines too.
TEST(GuideText, LinesEndInCrLf) {
    EXPECT_EQ(WithCrLf("a\n\nb\n"), "a\r\n\r\nb\r\n");
}

// The guide itself: every line plain ASCII and within the width but for its
// code, every heading and code line there, no Markdown left over.
TEST(GuideText, TheSysopsGuideBecomesPlainText) {
    std::ifstream in(std::string(KESTRO_SOURCE_DIR) + "/docs/sysop-guide.md");
    std::stringstream read;
    read << in.rdbuf();
    const std::string markdown = read.str();
    // A guide that can't be opened also reads as an empty string, and the loops below would then
    // have nothing to check.
    ASSERT_FALSE(markdown.empty());
    // No width is passed, so this runs at the converter's default, which the check further down
    // holds to 78 columns.
    const std::string text = MarkdownToText(markdown);

    // A set of whole lines: the checks ask whether a line is present somewhere, not where or how
    // often.
    std::set<std::string> lines;
    std::istringstream split(text);
    for (std::string line; std::getline(split, line);)
        lines.insert(line);
    // Code lines are gathered for two uses: each must come out unchanged, indent included, and
    // each is exempt from the width check, since code is never wrapped.
    std::set<std::string> code;
    std::istringstream source(markdown);
    const std::regex heading(R"(^#+ +(.*)$)");
    for (std::string line; std::getline(source, line);) {
        std::smatch m;
        if (line.rfind("    ", 0) == 0 && line.find_first_not_of(' ') != std::string::npos) {
            code.insert(line);
            EXPECT_TRUE(lines.count(line)) << "code line lost: " << line;
        } else if (std::regex_match(line, m, heading) &&
                   m[1].str().find('`') == std::string::npos) {
            // Headings with a code span are passed over, because the output drops the backticks
            // and the source text would not match.
            EXPECT_TRUE(lines.count(m[1].str())) << "heading lost: " << line;
        }
    }
    for (const std::string& line : lines) {
        // This holds whether char is signed or not: a byte above 0x7F is either negative or too
        // large. Tabs and carriage returns fail as well.
        for (char c : line)
            EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "not plain ASCII: " << line;
        if (!code.count(line)) {
            EXPECT_LE(line.size(), 78U) << line;
        }
        // A single backtick is not looked for, since a code span may hold one as its own text, as
        // `G<gold> does in the cases above.
        for (const char* left : {"](", "**", "|---", "``"})
            EXPECT_EQ(line.find(left), std::string::npos) << left << " left in: " << line;
    }
}

} // namespace
