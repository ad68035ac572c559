#pragma once
// The host's drop file INFO.<node>, in one table: each field's number, its
// name, what the host writes there and what it fills. The module reads it
// and the stand-in host writes it by this table alike.
#include <array>
#include <cstddef>
#include <string>

enum class DropField {
    Player,
    Graphics,
    Field3,
    Field4,
    Minutes,
    Name,
    First,
    Last,
    Port,
    Field10,
    Speed,
    Comm,
    Field13,
    Field14
};

// What the host writes: a 16-bit or 32-bit number, a text up to a comma or the
// line's end, or a whole line, commas and all.
enum class DropValue { Number16, Number32, Text, Line };

struct DropFieldRow {
    DropField field;
    int number; // its line, from 1
    // The stand-in's option for it, and the fixtures' name.
    const char* name;
    DropValue value;
    // What a visit takes it for; nullptr for a field it skips.
    const char* fills;
    // What the stand-in writes when told nothing: a caller at the console,
    // ANSI, an hour left.
    const char* sample;
};

inline constexpr DropFieldRow DropFileFields[] = {
    {DropField::Player, 1, "player", DropValue::Number16, "CallerNumber", "0"},
    {DropField::Graphics, 2, "graphics", DropValue::Number16, "GraphicsLevel: ANSI above 1", "3"},
    {DropField::Field3, 3, "field3", DropValue::Text, nullptr, ""},
    {DropField::Field4, 4, "field4", DropValue::Text, nullptr, ""},
    {DropField::Minutes, 5, "minutes", DropValue::Text, "MinutesLeft: the time limit", "60"},
    {DropField::Name, 6, "name", DropValue::Line, "CallerName, with colour codes", "`2Tester"},
    {DropField::First, 7, "first", DropValue::Text, "CallerFirstName", "Test"},
    {DropField::Last, 8, "last", DropValue::Text, "CallerLastName", "Er"},
    {DropField::Port, 9, "port", DropValue::Text, "PortText and ComPort", "1"},
    {DropField::Field10, 10, "field10", DropValue::Number32, nullptr, "0"},
    {DropField::Speed, 11, "speed", DropValue::Number32, "BaudRate: 0 at the console", "0"},
    {DropField::Comm, 12, "comm", DropValue::Text, nullptr, "FOSSIL"},
    {DropField::Field13, 13, "field13", DropValue::Text, nullptr, ""},
    {DropField::Field14, 14, "field14", DropValue::Text, nullptr, ""},
};

inline constexpr size_t DropFieldCount = std::size(DropFileFields);

constexpr bool DropRowsInOrder() {
    size_t i = 0;
    for (const DropFieldRow& row : DropFileFields) {
        if (static_cast<size_t>(row.field) != i || row.number != static_cast<int>(i) + 1)
            return false;
        ++i;
    }
    return i == static_cast<size_t>(DropField::Field14) + 1;
}
static_assert(DropRowsInOrder(), "one row for each field, in the order of the file");

// The fields as read, each by its DropField.
using DropValues = std::array<std::string, DropFieldCount>;

inline const std::string& FieldOf(const DropValues& values, DropField field) {
    return values[static_cast<size_t>(field)];
}

// Reads the fields the way the host's BASIC reads them: a field ends at a
// comma or at the line's end, a Line field at the line's end alone. A file
// that ends before the last field is a failure naming `fileName`.
DropValues ReadDropFile(const std::string& content, const std::string& fileName);
