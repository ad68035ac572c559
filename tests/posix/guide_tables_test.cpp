// The sysop's guide's tables against the program: the settings table names
// the keys, the words and the defaults a run reads (a port's default in the
// form of each system, the one of the system the test runs on checked), and
// the table of the check has a row for every line a sound setup's check
// prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "door/door_state.h"
#include "platform/line_choice.h"
#include "services/daily_record.h"
#include "services/settings.h"
#include "tests/harness/install_fixture.h"

using namespace install_fixture;

namespace {

std::string Guide() {
    std::ifstream in(std::string(KESTRO_SOURCE_DIR) + "/docs/sysop-guide.md");
    std::stringstream read;
    read << in.rdbuf();
    return read.str();
}

// The lines of the guide from the heading `heading` to the next heading of
// its level or above.
std::vector<std::string> Section(const std::string& heading) {
    std::istringstream guide(Guide());
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(guide, line);) {
        if (line.starts_with("## ") || line.starts_with("# ")) inside = line == "## " + heading;
        if (inside) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Cells(const std::string& row) {
    std::vector<std::string> cells;
    std::string cell;
    bool code = false;
    for (size_t at = 1; at < row.size(); ++at) {
        if (row[at] == '`') code = !code;
        if (row[at] == '|' && !code) {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += row[at];
        }
    }
    return cells;
}

std::vector<std::string> CodeSpans(const std::string& text) {
    std::vector<std::string> spans;
    const std::regex span("`([^`]+)`");
    for (std::sregex_iterator at(text.begin(), text.end(), span), end; at != end; ++at)
        spans.push_back((*at)[1]);
    return spans;
}

// A port's default as the guide writes it, "/dev/ttyS<n-1>" or "COM<n>",
// for port n.
std::string ForPort(std::string form, int port) {
    for (const auto& [mark, number] :
         {std::pair{std::string("<n-1>"), port - 1}, std::pair{std::string("<n>"), port}}) {
        for (size_t at; (at = form.find(mark)) != std::string::npos;)
            form.replace(at, mark.size(), std::to_string(number));
    }
    return form;
}

bool Understood(const std::string& line) {
    Settings settings;
    return ReadSettings(line + "\n", settings).empty();
}

// The default of each key as a run starts with it, in the words of the file.
std::map<std::string, std::string> Defaults() {
    const Settings settings;
    std::map<std::string, std::string> defaults = {
        {"BbsName", settings.BbsName},
        {"FallbackRival", settings.FallbackRival},
        {"PortSpeed", SettingName(settings.PortSpeed)},
        {"Telnet", SettingName(settings.Telnet)},
        {"LineEncoding", SettingName(settings.Encoding)},
        {"LowGlyphs", SettingName(settings.Glyphs)},
        {"IdleMinutes", std::to_string(settings.IdleMinutes)},
    };
    for (int port = 1; port <= 8; ++port) {
        EXPECT_EQ(settings.Port[static_cast<size_t>(port)], "") << "Port" << port;
        defaults["Port" + std::to_string(port)] = DefaultPortDevice(port);
    }
    return defaults;
}

// The default cell of the ports names one form for Linux and one for
// Windows; the port's default here is what the form of this system gives.
std::string PortDefault(const std::vector<std::string>& forms, int port) {
    std::string found = forms.empty() ? "" : ForPort(forms[0], port);
    for (const std::string& form : forms)
        if (ForPort(form, port) == DefaultPortDevice(port)) found = ForPort(form, port);
    return found;
}

} // namespace

TEST(GuideTables, TheSettingsTableIsWhatARunReads) {
    std::map<std::string, std::vector<std::string>> words; // key: the words of its values cell
    std::map<std::string, std::string> defaults;
    std::set<std::string> allWords;
    for (const std::string& line : Section("The settings: KESTRO.INI")) {
        if (!line.starts_with("| `")) continue;
        const std::vector<std::string> cells = Cells(line);
        ASSERT_GE(cells.size(), 3U) << line;
        std::vector<std::string> keys = CodeSpans(cells[0]);
        if (keys.size() == 2 && keys[0] == "Port1" && keys[1] == "Port8") {
            keys.clear();
            for (int port = 1; port <= 8; ++port)
                keys.push_back("Port" + std::to_string(port));
        }
        const std::vector<std::string> defaultCell = CodeSpans(cells[2]);
        if (keys.size() == 8) {
            EXPECT_EQ(defaultCell.size(), 2U) << cells[2];
            EXPECT_NE(cells[2].find("on Linux"), std::string::npos) << cells[2];
            EXPECT_NE(cells[2].find("on Windows"), std::string::npos) << cells[2];
        }
        for (const std::string& key : keys) {
            for (const std::string& word : CodeSpans(cells[1])) {
                if (word.find('<') != std::string::npos) continue;
                words[key].push_back(word);
                allWords.insert(word);
            }
            if (key.starts_with("Port") && key != "PortSpeed")
                defaults[key] = PortDefault(defaultCell, std::stoi(key.substr(4)));
            else
                defaults[key] = defaultCell.empty() ? "" : defaultCell[0];
        }
    }
    EXPECT_EQ(defaults, Defaults()) << "the guide's keys and defaults are a run's";

    for (const auto& [key, listed] : words) {
        for (const std::string& word : listed)
            EXPECT_TRUE(Understood(key + " = " + word)) << key << " = " << word;
        if (key == "IdleMinutes") continue;
        // A key whose values are words takes those words and no other.
        for (const std::string& word : allWords) {
            if (std::find(listed.begin(), listed.end(), word) != listed.end()) continue;
            if (key.starts_with("Port") && key != "PortSpeed") continue; // any path is one
            if (key == "BbsName" || key == "FallbackRival") continue;    // any text is one
            EXPECT_FALSE(Understood(key + " = " + word)) << key << " = " << word << " not listed";
        }
    }
}

// Each line of a sound setup's check has its row: by its whole text, as the
// version line and the last line, or by its label.
TEST(GuideTables, TheCheckTableHasARowForEachLineTheCheckPrints) {
    std::string table;
    for (const std::string& line : Section("The check: every line it prints"))
        if (line.starts_with("| `")) table += Cells(line)[0] + "\n";
    ASSERT_FALSE(table.empty());

    ModuleRun run;
    run.host.Write("Player.Dat", PlayerBytes("`2Tester", 5, 0) + PlayerBytes("Barak", 3, 0));
    run.host.Write("KESTRO.DTE", Days(500, FirstDay));
    run.host.Write("3RDPARTY.DAT", Lines({Header, Entry(run), Menu}));
    run.host.Write("KESTRO.INI", "BbsName = Night Owl\r\nPort1 = stdio\r\n");
    EXPECT_EQ(run.Run(" --check"), EndNormal);
    std::istringstream out(run.os.standardOutput);
    int lines = 0;
    for (std::string line; std::getline(out, line); ++lines) {
        std::string label = line.size() > 19 && line[18] == ' ' ? line.substr(0, 18) : "";
        label.erase(label.find_last_not_of(' ') + 1);
        label.erase(0, label.find_first_not_of(' ') == std::string::npos
                           ? label.size()
                           : label.find_first_not_of(' '));
        const bool whole = table.find("`" + line + "`") != std::string::npos;
        // Port2 to Port7 stand in the row of "`Port1` to `Port8`".
        if (std::regex_match(label, std::regex("Port[1-8]"))) label = "Port1` to `Port8";
        const bool labelled = !label.empty() && table.find("`" + label + "`") != std::string::npos;
        EXPECT_TRUE(whole || labelled) << "no row for: " << line;
    }
    EXPECT_GT(lines, 20);
}
