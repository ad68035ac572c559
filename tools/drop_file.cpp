#include "tools/lordhost.h"

#include <iostream>

#include "host/drop_file.h"

namespace lordhost {

namespace {

std::string CheckedValue(const DropFieldRow& f, const std::string& value) {
    const std::string what = std::string("--") + f.name;
    if (f.value == DropValue::Number16) ParseInt(value, -32768, 32767, what);
    if (f.value == DropValue::Number32) ParseInt(value, INT32_MIN, INT32_MAX, what);
    if (value.find_first_of("\r\n") != std::string::npos) {
        throw UsageError(what + " may not hold a line break");
    }
    return value;
}

} // namespace

std::vector<std::string> DefaultDropFields() {
    std::vector<std::string> fields;
    for (const DropFieldRow& f : DropFileFields)
        fields.emplace_back(f.sample);
    return fields;
}

void WriteDropFile(const fs::path& dir, const std::string& node,
                   const std::vector<std::string>& fields) {
    WriteBytes(FindFile(dir, "INFO." + node), CrLfLines(fields));
}

int CmdDrop(const Args& args) {
    if (args.size() < 2) throw UsageError("drop needs DIR NODE");
    const std::string& node = args[1];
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
        if (const auto eq = option.find('='); eq != std::string::npos) {
            value = option.substr(eq + 1);
            option.erase(eq);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            throw UsageError("--" + option + " needs a value");
        }
        if (option == "fields") {
            keep = static_cast<std::size_t>(
                ParseInt(value, 0, static_cast<long long>(DropFieldCount), "--fields"));
            continue;
        }
        std::size_t at = 0;
        while (at < DropFieldCount && option != DropFileFields[at].name)
            ++at;
        if (at == DropFieldCount) throw UsageError("unknown option --" + option);
        fields[at] = CheckedValue(DropFileFields[at], value);
    }
    fields.resize(keep);
    MakeDir(args[0]);
    WriteDropFile(args[0], node, fields);
    std::cout << "INFO." << node << ": " << keep << " field(s)\n";
    for (std::size_t i = 0; i < keep; ++i) {
        std::cout << "  " << DropFileFields[i].number << " " << DropFileFields[i].name << ": \""
                  << fields[i] << "\"\n";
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
