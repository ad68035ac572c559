#include "driver/check_setup.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "door/door32.h"
#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/outside_text.h"
#include "host/module_list.h"
#include "host/player_record.h"
#include "host/text.h"
#include "platform/file_facts.h"
#include "platform/file_queue.h"
#include "platform/files.h"
#include "platform/line_choice.h"
#include "platform/platform.h"
#include "services/daily_record.h"
#include "services/host_files.h"
#include "services/plain_text.h"
#include "services/settings.h"

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string Plural(int64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Plain lines for a terminal or a script: a label column, then what was
// found; each fault on a line of its own beginning "WRONG:".
struct Report {
    std::string text;
    int wrong = 0;

    void Line(const std::string& label, const std::string& value) {
        std::string padded = label;
        if (padded.size() < 18) padded.resize(18, ' ');
        text += padded + " " + Printable(value) + "\n";
    }
    void Wrong(const std::string& what) {
        text += "WRONG: " + Printable(what) + "\n";
        ++wrong;
    }
};

// A file of the host directory, found as the module finds it.
PathFacts HostFileFacts(const std::string& name) {
    return ExaminePath(ResolvePath(ProgramDir + name));
}

std::string LeafOf(const std::string& path) {
    return path.substr(path.find_last_of("/\\") + 1);
}

// Says what is wrong with a host file that must be a readable file; false
// when something is.
bool ReadableFile(Report& report, const std::string& name, const PathFacts& facts,
                  const std::string& whenMissing) {
    if (facts.kind == PathKind::Missing && facts.notReadable.empty()) {
        report.Wrong(name + " is missing: " + whenMissing);
    } else if (facts.kind == PathKind::Missing) {
        report.Wrong(name + " cannot be examined: " + facts.notReadable);
    } else if (facts.kind != PathKind::File) {
        report.Wrong(facts.path + " is not a file: a run stops at it, with a line in DEBUG.MUL");
    } else if (!facts.notReadable.empty()) {
        report.Wrong(facts.path + " cannot be read: " + facts.notReadable);
    } else {
        return true;
    }
    return false;
}

void CheckProgram(Report& report) {
    report.Line("program directory", ProgramDir);
    report.Line("host entry", ModuleLine());
    // The host runs the program by this exact name; a copy under another
    // name, or the build's own, is not what a caller gets.
    const PathFacts program = ExaminePath(ProgramDir + "KESTRO.EXE");
    if (program.kind != PathKind::File)
        report.Wrong(ProgramDir + "KESTRO.EXE, which the host entry runs, is not there; this is " +
                     RealPath(Os().ProgramPath()));
}

Settings CheckSettingsFile(Report& report) {
    Settings settings;
    const bool fromEnvironment = !Os().SettingsFileNamed().empty();
    const std::string file = SettingsFileName();
    const PathFacts facts = ExaminePath(ResolvePath(file));
    const std::string source = fromEnvironment ? " (named by KESTRO_INI)" : "";
    if (facts.kind == PathKind::Missing && facts.notReadable.empty() && !fromEnvironment) {
        report.Line("settings", "none (no " + file + "): the defaults");
        return settings;
    }
    report.Line("settings", facts.path + source);
    if (!ReadableFile(report, file, facts, "a run takes the defaults")) return settings;
    std::string content;
    try {
        content = ReadOutsideText(facts.path, MostSettingsBytes);
    } catch (const Failure& refused) {
        report.Wrong(std::string(refused.what()) + "; a run stops at it");
        return settings;
    }
    for (const SettingLine& line : ReadSettings(content, settings))
        report.Wrong(LeafOf(facts.path) + " line " + std::to_string(line.number) +
                     " is not understood: " + LineWorth(line.text));
    return settings;
}

// The DOOR32.SYS a call would read now. With "<node>" in its name, that of
// each node the game has written a drop file for. Its descriptor is the
// BBS's, open only in the door's process; a file not there now is what a BBS
// that writes it at each call leaves between calls.
void CheckDoor32(Report& report, const std::string& label, const std::string& named,
                 const std::string& device) {
    std::vector<std::string> nodes;
    if (device.find("<node>") == std::string::npos) {
        nodes.push_back("");
    } else {
        for (const std::string& name : DirectoryNames(ProgramDir))
            if (UpperCase(name).rfind("INFO.", 0) == 0) nodes.push_back(name.substr(5));
    }
    report.Line(label, device + ": read at the start of each call");
    // Before the first call there is no node to name a file by: a note, not a fault.
    if (nodes.empty())
        report.Line("", "no INFO.<node> here yet: each call reads its own node's file");
    for (const std::string& node : nodes) {
        const std::string file = Door32FileOf(device, ProgramDir, node);
        const std::string resolved = ResolvePath(file);
        if (ExaminePath(resolved).kind == PathKind::Missing) {
            report.Line("", file + ": not there now");
            continue;
        }
        try {
            report.Line("", resolved + ": " + Door32Text(ReadDoor32(file)));
        } catch (const Failure& failure) {
            report.Wrong(named + ": " + failure.what());
        }
    }
}

// The line a call on this port gets, looked at but never opened: opening a
// serial device can raise its modem's lines.
void CheckPort(Report& report, int port, const Settings& settings) {
    const std::string& device = settings.Port[static_cast<size_t>(port)];
    const LineChoice choice = ChooseLine(port, LineSetting{device});
    const std::string label = "  Port" + std::to_string(port);
    const std::string named = label.substr(2) + " = " + device;
    switch (choice.kind) {
    case LineKind::StandardStreams:
        report.Line(label, "stdio: the standard input and output the BBS starts it with");
        return;
    case LineKind::Descriptor:
        if (choice.descriptor < 0) {
            report.Line(label, device);
            report.Wrong(named + ": not a descriptor number");
        } else {
            report.Line(label, device + ": descriptor " + std::to_string(choice.descriptor) +
                                   ", left open by the BBS");
        }
        return;
    case LineKind::Door32:
        CheckDoor32(report, label, named, device);
        return;
    case LineKind::Device:
        break;
    }
    const PathFacts facts = ExaminePath(choice.device);
    std::string found;
    if (facts.kind == PathKind::Missing) {
        found = "no such device";
    } else if (facts.kind == PathKind::Device) {
        found = "a device";
        if (!facts.notReadable.empty() || !facts.notWritable.empty())
            found += " this user cannot open: " +
                     (facts.notReadable.empty() ? facts.notWritable : facts.notReadable);
    } else if (facts.kind == PathKind::Directory) {
        found = "a directory, not a line";
    } else if (facts.kind == PathKind::File) {
        found = "a regular file, not a line";
    } else {
        found = "not a device";
    }
    const bool sound =
        facts.kind == PathKind::Device && facts.notReadable.empty() && facts.notWritable.empty();
    // An unset port is only a default: the BBS may never use it.
    if (device.empty()) {
        report.Line(label, choice.device + " (default): " + found);
    } else {
        report.Line(label, choice.device + ": " + found);
        if (!sound) report.Wrong(named + ": " + found);
    }
}

void CheckSettings(Report& report) {
    const Settings settings = CheckSettingsFile(report);
    report.Line("  BbsName", LineWorth(settings.BbsName));
    report.Line("  FallbackRival", LineWorth(settings.FallbackRival));
    report.Line("  PortSpeed", SettingName(settings.PortSpeed));
    report.Line("  Telnet", SettingName(settings.Telnet));
    report.Line("  LineEncoding", SettingName(settings.Encoding));
    report.Line("  LowGlyphs", SettingName(settings.Glyphs));
    report.Line("  IdleMinutes", settings.IdleMinutes == 0
                                     ? "0: a question waits as long as the caller's time"
                                     : std::to_string(settings.IdleMinutes));
    for (int port = 1; port <= 8; ++port)
        CheckPort(report, port, settings);
}

void CheckPlayerFile(Report& report) {
    const HostFileRow& row = RowOf(HostFile::Players);
    const PathFacts facts = HostFileFacts(row.name);
    if (!ReadableFile(report, HostPath(row.file), facts, row.whenMissing)) return;
    const int64_t records = facts.size / PlayerRecordSize;
    report.Line(row.name, Plural(records, "record", "records"));
    if (facts.size == 0) {
        report.Wrong(facts.path + " holds no warrior");
    } else if (facts.size % PlayerRecordSize != 0) {
        report.Wrong(facts.path + " is " + std::to_string(facts.size) +
                     " bytes, not a whole number of " + std::to_string(PlayerRecordSize) +
                     "-byte records: the last is cut short");
    }
}

void CheckDailyFile(Report& report) {
    const HostFileRow& row = RowOf(HostFile::DailyRecord);
    const PathFacts facts = HostFileFacts(row.name);
    if (!ReadableFile(report, HostPath(row.file), facts, row.whenMissing)) return;
    const int64_t records = facts.size / DayRecordSize;
    report.Line(row.name, Plural(records, "record", "records"));
    if (facts.size % DayRecordSize != 0) {
        report.Wrong(facts.path + " is " + std::to_string(facts.size) +
                     " bytes, not a whole number of 4-byte records");
    } else if (records < InstalledDays) {
        report.Wrong(facts.path + " holds " + std::to_string(records) +
                     " records, fewer than the " + std::to_string(InstalledDays) +
                     " INSTALL writes: type KESTRO INSTALL");
    }
}

void CheckHostList(Report& report) {
    const HostFileRow& row = RowOf(HostFile::ModuleList);
    const PathFacts facts = HostFileFacts(row.name);
    if (!ReadableFile(report, HostPath(row.file), facts, row.whenMissing)) return;
    const std::vector<std::string> hostList = ReadHostList();
    if (HoldsModuleLine(hostList)) {
        report.Line(row.name, "holds the host entry");
        return;
    }
    report.Line(row.name, "no host entry");
    std::string elsewhere;
    for (const std::string& line : hostList)
        if (EndsWith(UpperCase(line), "/KESTRO.EXE *")) elsewhere = line;
    if (elsewhere.empty()) {
        report.Wrong(facts.path + " holds no entry of the module: type KESTRO INSTALL");
    } else {
        report.Wrong(facts.path + " runs " + elsewhere + ", not " + ModuleLine() +
                     ": the game's directory has moved; type KESTRO INSTALL");
    }
}

// Every file a run may write, and the directories it creates files in:
// markers, the daily file's replacement, mail.
void CheckWritable(Report& report, const std::vector<std::string>& names) {
    const PathFacts dir = ExaminePath(ProgramDir);
    if (!dir.notWritable.empty())
        report.Wrong("no file can be created in " + ProgramDir + ": " + dir.notWritable);

    std::vector<std::string> written;
    for (const HostFileRow& row : HostFiles) {
        if (row.writers == Writers::Game) continue;
        for (const std::string& name : names)
            if (NameMatches(row.name, name)) written.push_back(name);
    }
    // As a visit judges them before the caller is invited.
    for (const std::string& name : written) {
        const std::string fault = WriteFault(ProgramDir + name);
        if (!fault.empty()) report.Wrong(fault + "; a run stops at it");
    }
}

// What an error log holds, and why a run could not write it ("" when it could).
// Its tail alone is read: a log grows for years, and its last line is the
// news.
std::string LogFound(const PathFacts& log) {
    if (log.kind == PathKind::Missing) return "none";
    if (log.kind != PathKind::File) return "not a file";
    constexpr int64_t TailBytes = 65536;
    std::string tail = log.notReadable.empty() ? ReadFilePart(log.path, -TailBytes, TailBytes) : "";
    const bool whole = log.size <= TailBytes;
    const int64_t lines = std::count(tail.begin(), tail.end(), '\n');
    std::string found = whole ? Plural(lines, "line", "lines") : Plural(log.size, "byte", "bytes");
    if (EndsWith(tail, "\r\n")) tail.resize(tail.size() - 2);
    const size_t lastBegins = tail.rfind('\n');
    // Of a log that goes on before its tail, a line with no start in it is
    // cut short.
    if (log.notReadable.empty() && (!whole || lines > 0))
        found += ", the last: " +
                 LineWorth(tail.substr(lastBegins + 1), !whole && lastBegins == std::string::npos);
    return found;
}

// A run logs in its current directory, or in the program's when that is /
// or cannot be written: both are shown, as a sysop looks in either.
void CheckErrorLog(Report& report) {
    std::vector<std::string> faults;
    bool written = false;
    for (const std::string& place : ErrorLogPlaces()) {
        const PathFacts log = ExaminePath(place);
        report.Line("error log", place + ": " + LogFound(log));
        const std::string fault = WriteFault(place);
        written = written || fault.empty();
        if (!fault.empty()) faults.push_back(fault);
    }
    if (written) return;
    for (const std::string& fault : faults)
        report.Wrong(fault);
}

// A marker is made by an exclusive create, tried with a file of the check's
// own that goes again; the queue by a kernel lock, tried on the same. A
// directory no file can be created in is said once, above.
void CheckLockMarkers(Report& report) {
    const std::string fails = ExclusiveCreateFails(ProgramDir);
    if (!fails.empty()) {
        if (ExaminePath(ProgramDir).notWritable.empty())
            report.Wrong("no lock marker can be made in " + ProgramDir +
                         ": an exclusive create fails (" + fails + ")");
        return;
    }
    report.Line("lock markers", "exclusive creates work in " + ProgramDir);
    // Tried on the player file, which every visit queues for; a missing one
    // is said above.
    const std::string players = HostPath(HostFile::Players);
    if (FileSize(players) < 0) return;
    const std::string queue = QueueFails(players);
    report.Line("  queue",
                queue.empty()
                    ? "a kernel lock on each file lines up this machine's nodes"
                    : "no kernel lock here (" + queue + "): nodes meet at the markers alone");
}

// Markers and half-made files that a run cut short left: a marker holds up
// every node that needs its file for the whole wait.
void CheckLeftBehind(Report& report, const std::vector<std::string>& names) {
    int left = 0;
    for (const std::string& name : names) {
        const std::string upper = UpperCase(name);
        const bool marker =
            std::any_of(std::begin(HostFiles), std::end(HostFiles),
                        [&](const HostFileRow& row) { return NameMatches(row.marker, name); });
        // An empty marker counts as none: the next lock removes it. A link
        // counts by its own entry, whatever it names.
        const FileStamp entry = StampOf(ProgramDir + name);
        if (marker && entry.present && entry.size > 0) {
            report.Wrong("lock marker " + ProgramDir + name + (entry.regular ? "" : " (no file)") +
                         " left behind: delete it once no node is in the game");
            ++left;
        } else if (EndsWith(upper, ".NEW")) {
            report.Wrong(
                ProgramDir + name +
                " is a half-made file a run left when it was cut short: delete it once no node "
                "is in the game");
            ++left;
        }
    }
    if (left == 0) report.Line("left behind", "no lock marker, no half-made file");
}

int CheckSetup() {
    Report report;
    report.text = std::string(VersionLine) + "\n";
    try {
        ProgramDir = FindProgramDir();
        CheckProgram(report);
        CheckSettings(report);
        CheckPlayerFile(report);
        CheckDailyFile(report);
        CheckHostList(report);
        const std::vector<std::string> names = DirectoryNames(ProgramDir);
        CheckWritable(report, names);
        CheckErrorLog(report);
        CheckLockMarkers(report);
        CheckLeftBehind(report, names);
    } catch (const std::exception& failure) {
        // Said here, never logged: the check writes nothing.
        report.Wrong(std::string("the check could not go on: ") + failure.what());
    }
    report.text += report.wrong == 0 ? "the setup is sound\n"
                                     : Plural(report.wrong, "thing", "things") + " wrong\n";
    Os().StandardOutput(report.text);
    return report.wrong == 0 ? EndNormal : EndFailure;
}

} // namespace

SysopQuery SysopQueryOf(const std::string& commandTail) {
    const std::string word = UpperCase(Strip(commandTail));
    if (word == "--VERSION") return SysopQuery::Version;
    if (word == "--CHECK") return SysopQuery::Check;
    return SysopQuery::None;
}

void AnswerSysopQuery(SysopQuery query) {
    int status = EndNormal;
    if (query == SysopQuery::Version) {
        Os().StandardOutput(std::string(VersionLine) + "\n");
    } else {
        status = CheckSetup();
    }
    // Not through DoorEnd: no line was opened, and the sysop's screen, cursor
    // included, stays as the shell left it.
    throw ProgramEnd{status};
}
