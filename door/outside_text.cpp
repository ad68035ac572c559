#include "door/outside_text.h"

#include "door/printable.h"
#include "platform/files.h"

namespace {

const std::string ByteOrderMark = "\xEF\xBB\xBF";
// Characters of outside text a line of the log or the check shows.
constexpr size_t LineChars = 80;

std::string WithoutByteOrderMark(std::string text) {
    if (text.compare(0, ByteOrderMark.size(), ByteOrderMark) == 0)
        text.erase(0, ByteOrderMark.size());
    return text;
}

// What a quote of a longer text adds after its cut.
std::string HowLong(const std::string& text, bool cutShort) {
    std::string said = cutShort ? " (at least " : " (";
    return said.append(std::to_string(text.size())).append(" characters)");
}

bool Cut(const std::string& text, bool cutShort) {
    return cutShort || text.size() > LineChars;
}

} // namespace

std::string ReadOutsideText(const std::string& path, int64_t most) {
    return WithoutByteOrderMark(ReadWholeFile(path, most));
}

TextStart ReadOutsideTextStart(const std::string& path, int64_t most) {
    TextStart start;
    start.text = ReadFilePart(path, 0, most);
    start.cutShort = static_cast<int64_t>(start.text.size()) >= most;
    start.text = WithoutByteOrderMark(start.text);
    return start;
}

// Built by appending alone: g++ 12 warns of overlapping copies in a text put
// before a temporary one (its bug 105651).
std::string LineWorth(const std::string& text, bool cutShort) {
    std::string shown = Printable(text.substr(0, LineChars));
    if (Cut(text, cutShort)) shown.append("...").append(HowLong(text, cutShort));
    return shown;
}

std::string Quoted(const std::string& text, bool cutShort) {
    std::string quoted = "\"";
    quoted.append(Printable(text.substr(0, LineChars)));
    if (Cut(text, cutShort)) {
        quoted.append("...\"").append(HowLong(text, cutShort));
    } else {
        quoted.append("\"");
    }
    return quoted;
}
