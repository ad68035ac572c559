#pragma once
// Text files from outside the module, written by the sysop or a BBS
// (KESTRO.INI, the drop file, DOOR32.SYS), as the module reads them, and
// outside text as the error log and the check quote it back.
//
// Hard cases:
// - An editor's UTF-8 byte-order mark (Notepad's "UTF-8 with BOM") before
//   the first line: no part of that line.
// - A file far larger than such a file ever is, such as a sparse one of
//   gigabytes: never read past a bound. Past it, a file read whole is a
//   failure naming it; of one whose first lines alone matter, only the bytes
//   up to the bound are read.
// - A line of megabytes: quoted cut to a line's worth, saying how long it
//   was, so one bad file cannot fill the log at every call.
#include <cstdint>
#include <string>

// The file's text, whole; over `most` bytes a failure naming the file.
std::string ReadOutsideText(const std::string& path, int64_t most);

struct TextStart {
    std::string text;
    // The file may go on past the text: its last line may be cut short.
    bool cutShort = false;
};
// The file's first `most` bytes alone, whatever its size; "" when missing.
TextStart ReadOutsideTextStart(const std::string& path, int64_t most);

// Outside text for a line of the log or the check: shown (no control byte),
// and past a line's worth cut, with how long it was after it:
// "xxxx... (4194304 characters)". `cutShort`: the text is only the start of
// a longer one, whose length is not known.
std::string LineWorth(const std::string& text, bool cutShort = false);
// The same in double quotes: "xxxx..." (4194304 characters).
std::string Quoted(const std::string& text, bool cutShort = false);
