#include "driver/entry.h"

#include <exception>

#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "driver/already_played.h"
#include "driver/check_setup.h"
#include "driver/return_to_host.h"
#include "driver/run_state.h"
#include "driver/start_call.h"
#include "game/bonus_round.h"
#include "game/game_state.h"
#include "game/gauge_state.h"
#include "game/pending_prizes.h"
#include "host/install.h"
#include "host/uninstall.h"
#include "platform/file_queue.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "services/daily_record.h"
#include "services/file_lock.h"
#include "services/plain_text.h"
#include "services/random.h"
#include "services/run_state.h"
#include "services/settings.h"

namespace {

void ShowHelp() {
    ScreenLine(VersionLine);
    for (int row = 2; row < 8; ++row)
        ScreenNewline();
    ScreenLine("To install it, copy KESTRO.EXE to your LORD directory, and type");
    ScreenLine("KESTRO INSTALL <ENTER>");
    ScreenNewline();
    ScreenLine("KESTRO will then be controlled automagically by LORD.");
    ScreenNewline();
    ScreenLine("If you _really_ want to remove KESTRO, type KESTRO UNINSTALL <ENTER>");
}

void Visit(const RunChoice& choice) {
    if (choice.dropFileName.empty())
        throw Failure("node on the command line names no drop file in " + ProgramDir);
    StartCall(choice.dropFileName);
    DailyTest daily = ReadDailyRecord();
    if (daily.Today == daily.LastPlayDay) AlreadyPlayedScreen();
    try {
        PlayBonusRound();
    } catch (const GameOver&) {
        // Refused or lost by time: the caller goes back all the same.
    }
    ReturnToHost();
}

void Run(const std::string& commandTail) {
    const SysopQuery query = SysopQueryOf(commandTail);
    if (query != SysopQuery::None) AnswerSysopQuery(query);
    ScreenCls();
    Randomize(Os().Now(), Os().ProcessId());
    ProgramDir = FindProgramDir();
    std::string commandLine = UpperCase(commandTail);
    RunChoice choice = ChooseRunMode(commandLine);
    // Before the settings' first word: a sysop's script reads every text.
    if (choice.mode != RunMode::Visit) Os().SysopRun();
    LoadSettings();
    switch (choice.mode) {
    case RunMode::Help:
        ShowHelp();
        break;
    case RunMode::Uninstall:
        UninstallModule();
        break;
    case RunMode::Install:
        InstallModule();
        break;
    case RunMode::Visit:
        Visit(choice);
        break;
    }
    DoorEnd();
}

// No message for the caller; a line for the sysop saying why the call ended.
// It returns the exit status rather than ending the run itself, as it runs
// where the run has already unwound to.
int ErrorTrap(const std::string& reason) {
    ReportFailure(reason);
    DoorClose();
    return EndFailure;
}

} // namespace

namespace {

bool Blank(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

// A BBS or a wrapper may pass the drop file's full name: a word that is a path
// counts by its last part alone, so no directory on the way (/usr/local, a
// folder called install, a dot in a user's name) starts a run mode or names
// the node. The blanks stay as they were.
std::string WithoutDirectories(const std::string& line) {
    std::string tail;
    for (size_t at = 0; at < line.size();) {
        if (Blank(line[at])) {
            tail += line[at++];
            continue;
        }
        size_t end = at;
        while (end < line.size() && !Blank(line[end]))
            ++end;
        const std::string word = line.substr(at, end - at);
        const size_t slash = word.find_last_of("/\\");
        tail += slash == std::string::npos ? word : word.substr(slash + 1);
        at = end;
    }
    return tail;
}

// The drop file: "INFO." and the node suffix, the part after the first full
// stop or the whole tail; read from the program's directory whatever path
// named it. "" when the tail names no drop file.
std::string DropFileOf(const std::string& tail) {
    const size_t stop = tail.find('.');
    const std::string suffix = Strip(stop == std::string::npos ? tail : tail.substr(stop + 1));
    // A suffix must never lead outside the host's directory.
    if (suffix.find("..") != std::string::npos) return "";
    return ProgramDir + "INFO." + suffix;
}

} // namespace

RunChoice ChooseRunMode(const std::string& commandLine) {
    if (commandLine.empty()) return {RunMode::Help, ""};
    const std::string tail = WithoutDirectories(commandLine);
    // Anywhere in the tail, a longer word too; UNINSTALL holds INSTALL, so it
    // is asked first.
    if (tail.find("UNINSTALL") != std::string::npos) return {RunMode::Uninstall, ""};
    if (tail.find("INSTALL") != std::string::npos) return {RunMode::Install, ""};
    if (tail.find("LOCAL") != std::string::npos) return {RunMode::Visit, ProgramDir + "INFO.0"};
    return {RunMode::Visit, DropFileOf(tail)};
}

std::string CommandTail(int argc, char** argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        tail += " ";
        tail += argv[i];
    }
    return tail;
}

int RunProgram(const std::string& commandTail) {
    ResetRunState();
    int status = EndNormal;
    try {
        Run(commandTail);
    } catch (const ProgramEnd& end) {
        status = end.status;
    } catch (const Failure& failure) {
        status = ErrorTrap(failure.what());
    } catch (const std::exception& failure) {
        // The library's own, such as running out of memory.
        status = ErrorTrap(failure.what());
    }
    // Markers this run still holds would slow the next node's lock.
    ReleaseHeldLocks();
    return status;
}
