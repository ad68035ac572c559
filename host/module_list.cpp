/*
 * Reads the host's module list into lines, looks for this module's own line and writes the list
 * back whole. InstallModule holds the list's lock from ReadHostList to WriteHostList, as neither
 * calls LockFile itself.
 */
#include "host/module_list.h"

#include <algorithm>

#include "platform/files.h"
#include "services/host_files.h"
#include "services/plain_text.h"
#include "services/settings.h"

std::string HostListFile() {
    return HostPath(HostFile::ModuleList);
}

std::string ModuleLine() {
    return ProgramDir + "KESTRO.EXE *";
}

std::vector<std::string> ReadHostList() {
    std::string content = ReadWholeFile(HostListFile());
    std::vector<std::string> hostList;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        hostList.push_back(line);
        // May pass the end when the last line has no LF, which also stops the loop; "a\r\nb\r\n"
        // gives two lines, not a third empty one.
        start = end + 1;
    }
    return hostList;
}

void DropBlankLines(std::vector<std::string>& hostList) {
    // A line of spaces is not empty and stays.
    std::erase_if(hostList, [](const std::string& line) { return line.empty(); });
}

bool IsModuleLine(const std::string& line) {
    return SamePath(line, ModuleLine());
}

bool HoldsModuleLine(const std::vector<std::string>& hostList) {
    return std::any_of(hostList.begin(), hostList.end(), IsModuleLine);
}

void WriteHostList(const std::vector<std::string>& hostList) {
    ReplaceFile(HostListFile(), TextLines(hostList));
}
