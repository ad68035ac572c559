/*
 * Cuts a drop file's text into values, one for each row of DropFileFields in table order. One
 * reader carries its position along, so each read starts where the last stopped. The row's kind
 * decides whether a comma ends the value.
 */
#include "host/drop_file.h"

#include "platform/failure.h"

namespace {

struct DropFileReader {
    const std::string& content;
    const std::string& name;
    size_t at = 0;
    size_t fieldsRead = 0;

    void NeedMore() {
        if (at >= content.size())
            throw Failure("drop file " + name + " ends after " + std::to_string(fieldsRead) +
                          " of " + std::to_string(DropFieldCount) + " fields");
        ++fieldsRead;
    }

    std::string Field() {
        // Skipped before the check, so blanks that run to the end of the file count as no field.
        while (at < content.size() && (content[at] == ' ' || content[at] == '\t'))
            ++at;
        NeedMore();
        size_t end = content.find_first_of(",\r\n", at);
        if (end == std::string::npos) end = content.size();
        std::string value = content.substr(at, end - at);
        at = end;
        // Only the comma is taken: a line end right after it makes the next field empty.
        if (at < content.size() && content[at] == ',') {
            ++at;
        } else {
            SkipLineEnd();
        }
        return value;
    }

    std::string WholeLine() {
        NeedMore();
        size_t end = content.find_first_of("\r\n", at);
        if (end == std::string::npos) end = content.size();
        std::string value = content.substr(at, end - at);
        at = end;
        SkipLineEnd();
        return value;
    }

    void SkipLineEnd() {
        // Takes CR, LF or the pair once, since a further line end is an empty field of its own.
        if (at < content.size() && content[at] == '\r') ++at;
        if (at < content.size() && content[at] == '\n') ++at;
    }
};

} // namespace

DropValues ReadDropFile(const std::string& content, const std::string& fileName) {
    DropFileReader reader{content, fileName};
    DropValues values;
    for (const DropFieldRow& row : DropFileFields)
        values[static_cast<size_t>(row.field)] =
            row.value == DropValue::Line ? reader.WholeLine() : reader.Field();
    return values;
}
