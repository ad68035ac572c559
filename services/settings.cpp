/*
 * Turns a text of "key = value" lines into a Settings record and reports the lines it could not
 * take. LoadSettings finds the file and ReadSettings cuts it into lines; ApplySetting then matches
 * the key and passes the value to a word table or to a check of its own. The word tables work both
 * ways: Choose goes from word to value, SettingName from value to word. ProgramDir must be set
 * before LoadSettings, because the default file name is built from it.
 */
#include "services/settings.h"

#include <cctype>
#include <cstdlib>

#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "door/outside_text.h"
#include "platform/files.h"
#include "services/plain_text.h"

namespace {

bool KeyIs(const std::string& key, const char* name) {
    // Equal lengths are required first, so a mere beginning such as "Tel" does not match "Telnet"
    // and name[i] stays within the name.
    if (key.size() != std::char_traits<char>::length(name)) return false;
    for (size_t i = 0; i < key.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(key[i])) !=
            std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

template <class Value> struct Named {
    const char* name;
    Value value;
};
// A row added to one of these tables is both understood in the file and given back by SettingName;
// if two words shared a value, the first would be given back.
const Named<LineSpeed> SpeedNames[] = {{"keep", LineSpeed::Keep}, {"drop", LineSpeed::Drop}};
const Named<TelnetMode> TelnetNames[] = {
    {"auto", TelnetMode::Auto}, {"yes", TelnetMode::Yes}, {"no", TelnetMode::No}};
const Named<LineEncoding> EncodingNames[] = {
    {"cp437", LineEncoding::Cp437}, {"utf8", LineEncoding::Utf8}, {"auto", LineEncoding::Auto}};
const Named<LowGlyphs> GlyphNames[] = {
    {"auto", LowGlyphs::Auto}, {"pc", LowGlyphs::Pc}, {"ascii", LowGlyphs::Ascii}};

// One of the named values, in any case; false for anything else.
template <class Value, size_t N>
bool Choose(const std::string& value, const Named<Value> (&choices)[N], Value& into) {
    for (const auto& [name, choice] : choices) {
        if (KeyIs(value, name)) {
            into = choice;
            return true;
        }
    }
    // `into` has not been touched, so a misspelt word leaves the default or the earlier setting in
    // force.
    return false;
}

template <class Value, size_t N> const char* NameIn(const Named<Value> (&choices)[N], Value value) {
    for (const auto& [name, choice] : choices)
        if (choice == value) return name;
    return "";
}

// Digits only: a sign, a fraction or a unit would say something the run
// could only guess at.
bool WholeMinutes(const std::string& value, int& into) {
    // At most four digits reach atoi, so it cannot overflow: "1440" is taken, "1441" fails the
    // limit below, and "00060" is refused for its length.
    if (value.empty() || value.size() > 4) return false;
    for (char c : value)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    const int minutes = std::atoi(value.c_str());
    if (minutes > MostIdleMinutes) return false;
    into = minutes;
    return true;
}

bool ApplySetting(const std::string& key, const std::string& value, Settings& into) {
    if (KeyIs(key, "PortSpeed")) return Choose(value, SpeedNames, into.PortSpeed);
    if (KeyIs(key, "Telnet")) return Choose(value, TelnetNames, into.Telnet);
    if (KeyIs(key, "LineEncoding")) return Choose(value, EncodingNames, into.Encoding);
    if (KeyIs(key, "LowGlyphs")) return Choose(value, GlyphNames, into.Glyphs);
    if (KeyIs(key, "IdleMinutes")) return WholeMinutes(value, into.IdleMinutes);
    if (KeyIs(key, "BbsName")) {
        // An empty name is accepted here, unlike an empty rival or port.
        into.BbsName = value;
        return true;
    }
    if (KeyIs(key, "FallbackRival")) {
        if (value.empty()) return false;
        into.FallbackRival = value;
        return true;
    }
    // Each port is stored under its own number, so "Port3" fills Port[3] and element 0 is never
    // set here; "Port9" matches nothing and is reported.
    for (int port = 1; port <= 8; ++port) {
        if (KeyIs(key, ("Port" + std::to_string(port)).c_str())) {
            if (value.empty()) return false;
            into.Port[static_cast<size_t>(port)] = value;
            return true;
        }
    }
    return false;
}

void ReportBadLine(const std::string& file, int number) {
    std::string message = "Setting not understood in " + file + " line " + std::to_string(number);
    ScreenLine(message);
    WriteErrorLog(message);
}

} // namespace

std::string FindProgramDir() {
    // The directory as it is: upper-casing it or cutting a fixed count of
    // characters would break every file access on Linux.
    return DirectoryOf(Os().ProgramPath());
}

std::string SettingsFileName() {
    const std::string named = Os().SettingsFileNamed();
    // A file named from outside is used as it stands, without ProgramDir before it.
    return named.empty() ? ProgramDir + "KESTRO.INI" : named;
}

const char* SettingName(LineSpeed speed) {
    return NameIn(SpeedNames, speed);
}
const char* SettingName(TelnetMode telnet) {
    return NameIn(TelnetNames, telnet);
}
const char* SettingName(LineEncoding encoding) {
    return NameIn(EncodingNames, encoding);
}
const char* SettingName(LowGlyphs glyphs) {
    return NameIn(GlyphNames, glyphs);
}

std::vector<SettingLine> ReadSettings(const std::string& content, Settings& into) {
    std::vector<SettingLine> notUnderstood;
    int number = 0;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        // Strip also takes off the CR that a CR LF file leaves before each newline.
        std::string line = Strip(content.substr(start, end - start));
        start = end + 1;
        // Counted before blank lines and remarks are skipped, so a reported number is the line's
        // place in the file.
        ++number;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        // The first '=' divides the line: "BbsName = A=B" sets the name to "A=B".
        size_t equals = line.find('=');
        if (equals == std::string::npos ||
            !ApplySetting(Strip(line.substr(0, equals)), Strip(line.substr(equals + 1)), into)) {
            // Reading goes on after a bad line, and a key given twice keeps its last good value.
            notUnderstood.push_back({number, line});
        }
    }
    return notUnderstood;
}

void LoadSettings() {
    const std::string file = SettingsFileName();
    // A negative size is taken as no file to read: the defaults stand and nothing is reported.
    if (FileSize(file) < 0) return;
    for (const SettingLine& line : ReadSettings(ReadOutsideText(file, MostSettingsBytes), Config))
        ReportBadLine(file, line.number);
}
