/*
 * Writes two of the host's text files, the drop file of a node and the list of third-party
 * modules, both as CR LF lines. The drop command starts from the defaults in the field table,
 * overwrites those named by options, and cuts the list to the wanted length. Both commands check
 * their arguments before they create the directory, so a usage error leaves nothing behind.
 */
#include "tools/lordhost.h"

#include <array>
#include <iostream>

namespace lordhost {

namespace {

enum class Kind { Int16, Int32, Text };

// The option name serves the command line and the printed summary only; the file holds bare
// values, so the order of the table is its format.
struct DropField {
    const char* option;
    const char* fallback;
    Kind kind;
};

// In drop-file order; the module reads them by position.
constexpr std::array<DropField, 14> DropFields{{
    {"player", "0", Kind::Int16},
    {"graphics", "3", Kind::Int16},
    {"field3", "", Kind::Text},
    {"field4", "", Kind::Text},
    {"minutes", "60", Kind::Text},
    {"name", "`2Tester", Kind::Text},
    {"first", "Test", Kind::Text},
    {"last", "Er", Kind::Text},
    {"port", "1", Kind::Text},
    {"field10", "0", Kind::Int32},
    {"speed", "0", Kind::Int32},
    {"comm", "FOSSIL", Kind::Text},
    {"field13", "", Kind::Text},
    {"field14", "", Kind::Text},
}};

std::string CheckedValue(const DropField& f, const std::string& value) {
    const std::string what = std::string("--") + f.option;
    // ParseInt is called here just to refuse bad numbers; its result is dropped and the text is
    // written as it was given.
    if (f.kind == Kind::Int16) ParseInt(value, -32768, 32767, what);
    if (f.kind == Kind::Int32) ParseInt(value, INT32_MIN, INT32_MAX, what);
    // A line break inside a value would push every later field down one line, and the fields are
    // read by position.
    if (value.find_first_of("\r\n") != std::string::npos) {
        throw UsageError(what + " may not hold a line break");
    }
    return value;
}

} // namespace

std::vector<std::string> DefaultDropFields() {
    std::vector<std::string> fields;
    for (const auto& f : DropFields)
        fields.emplace_back(f.fallback);
    return fields;
}

void WriteDropFile(const fs::path& dir, const std::string& node,
                   const std::vector<std::string>& fields) {
    WriteBytes(FindFile(dir, "INFO." + node), CrLfLines(fields));
}

int CmdDrop(const Args& args) {
    if (args.size() < 2) throw UsageError("drop needs DIR NODE");
    const std::string& node = args[1];
    // Digits only, because the text becomes the ending of the file name: node 1 gives INFO.1.
    if (node.empty() || node.find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError("NODE must be a node number, not \"" + node + "\"");
    }
    std::vector<std::string> fields = DefaultDropFields();
    std::size_t keep = fields.size();
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::string option = args[i];
        std::string value;
        if (option.rfind("--", 0) != 0) throw UsageError("unexpected argument \"" + option + "\"");
        option.erase(0, 2);
        // Both "--name=X" and "--name X" are taken. The first equals sign divides, so a value may
        // hold others.
        if (const auto eq = option.find('='); eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.erase(eq);
        } else if (i + 1 < args.size()) {
            // The next argument is the value whatever it looks like, even with leading dashes, so
            // negative numbers work.
            value = args[++i];
        } else {
            throw UsageError("--" + option + " needs a value");
        }
        if (option == "fields") {
            // The limit of 14 is the size of the field table; a larger count would make the
            // summary loop below read past its end.
            keep = static_cast<std::size_t>(ParseInt(value, 0, 14, "--fields"));
            continue;
        }
        std::size_t at = 0;
        while (at < DropFields.size() && option != DropFields[at].option)
            ++at;
        if (at == DropFields.size()) throw UsageError("unknown option --" + option);
        // When an option is repeated, the last value wins.
        fields[at] = CheckedValue(DropFields[at], value);
    }
    // Fields are cut from the end, after all options are read, so the place of --fields among them
    // does not matter. With --fields 3 only player, graphics and field3 are written; a value given
    // for a later field is still checked, then dropped.
    fields.resize(keep);
    MakeDir(args[0]);
    WriteDropFile(args[0], node, fields);
    std::cout << "INFO." << node << ": " << keep << " field(s)\n";
    for (std::size_t i = 0; i < keep; ++i) {
        std::cout << "  " << i + 1 << " " << DropFields[i].option << ": \"" << fields[i] << "\"\n";
    }
    return 0;
}

int CmdThirdParty(const Args& args) {
    if (args.empty()) throw UsageError("thirdparty needs a DIR");
    bool header = true;
    std::size_t i = 1;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        // A bare "--" ends the options, so that the first LINE may itself begin with two dashes.
        // The loop otherwise stops at the first argument without them.
        if (args[i] == "--") {
            ++i;
            break;
        }
        if (args[i] != "--no-header") throw UsageError("unknown option " + args[i]);
        header = false;
    }
    std::vector<std::string> lines;
    if (header) lines.emplace_back(";Legend of the Red Dragon 3rd party data file");
    for (; i < args.size(); ++i) {
        // One argument must stay one line of the list.
        if (args[i].find_first_of("\r\n") != std::string::npos) {
            throw UsageError("a LINE may not hold a line break");
        }
        lines.push_back(args[i]);
    }
    MakeDir(args[0]);
    WriteBytes(FindFile(args[0], HostFileName(HostFile::ModuleList)), CrLfLines(lines));
    std::cout << "3RDPARTY.DAT: " << lines.size() << " line(s)\n";
    for (const auto& line : lines)
        std::cout << "  " << line << '\n';
    return 0;
}

} // namespace lordhost
