#pragma once
// The project's Markdown documents as plain ASCII text for an 80-column
// screen, as a BBS archive's text files are read: headings underlined,
// paragraphs and list items filled to the width, code blocks kept as they are,
// tables as columns when they fit and as one entry a row when they do not,
// links as their text. Only what the documents use is understood.
#include <stdexcept>
#include <string>

// A character with no plain-text form, or bytes that are no UTF-8.
struct TextError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Lines end in LF; nothing but code blocks reaches past `width` columns,
// unless a single word is longer.
std::string MarkdownToText(const std::string& markdown, int width = 78);
// Every LF as CR LF, as DOS-era text files have them.
std::string WithCrLf(const std::string& text);
