#pragma once
// The module's own settings and the program-wide values of a run.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

struct Settings {
    std::string BbsName = "the BBS";
    std::string FallbackRival = "Aldric";
    // Port 1 to 8: a device path, "stdio" or "fd:<N>"; empty means /dev/ttyS<n-1>.
    std::array<std::string, 9> Port;
    LineSpeed PortSpeed = LineSpeed::Keep;
    TelnetMode Telnet = TelnetMode::Auto;
    LineEncoding Encoding = LineEncoding::Auto;
    LowGlyphs Glyphs = LowGlyphs::Auto;
    // Minutes a question waits for a key before the caller is sent back; 0
    // waits as long as the caller's time, for a line whose hang-up is seen.
    int IdleMinutes = 0;
};

// The longest idle limit taken: a day.
inline constexpr int MostIdleMinutes = 1440;

// The run record's (services/run_state.h).
extern Settings& Config;
// A settings file is a page or two; anything near this is no settings file.
inline constexpr int64_t MostSettingsBytes = 1 << 20;
// The directory of the program and of the host's files, ending in '/'.
extern std::string& ProgramDir;

// The directory of the path the program was started by.
std::string FindProgramDir();
// KESTRO.INI in ProgramDir, or the file named by KESTRO_INI.
std::string SettingsFileName();
struct SettingLine {
    int number;
    std::string text;
};
// Takes the settings of a KESTRO.INI text into `into`; returns the lines not
// understood.
std::vector<SettingLine> ReadSettings(const std::string& content, Settings& into);
// The word KESTRO.INI gives each value by.
const char* SettingName(LineSpeed speed);
const char* SettingName(TelnetMode telnet);
const char* SettingName(LineEncoding encoding);
const char* SettingName(LowGlyphs glyphs);
// Reads the settings file into Config. Each line not understood is reported
// on the local screen and in the error log.
void LoadSettings();
