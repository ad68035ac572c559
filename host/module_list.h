#pragma once
// The host's list of add-on modules, 3RDPARTY.DAT: a comment line, then two
// lines per module (its command line, its menu text).
#include <string>
#include <vector>

inline constexpr const char* MenuLine = "`0W`2hat `0A`2bout `0T`2his `0K`2estro `0T`2hing?";

// The name the host's list is opened under; found without regard to case.
std::string HostListFile();
// The command the host runs for a visit.
std::string ModuleLine();
// Every line of the list, however long; CR LF or LF line ends.
std::vector<std::string> ReadHostList();
void DropBlankLines(std::vector<std::string>& hostList);
// The module's own command line, as the system compares paths: on Windows
// in any case (the DOS form writes it in capitals).
bool IsModuleLine(const std::string& line);
bool HoldsModuleLine(const std::vector<std::string>& hostList);
// Replaces the list at once, so the host never finds it half-written.
void WriteHostList(const std::vector<std::string>& hostList);
