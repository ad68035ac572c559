// The README's screenshots: their script plays real visits and renders the
// caller's screen at each moment with ansilove. Each picture must be an
// 80 x 25 render of the screen it is named after, told by the ANSI art it was
// made from.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "tests/harness/real_program.h"
#include "tests/harness/screen.h"
#include "tests/screenshots/shots.h"

namespace fs = std::filesystem;

namespace {

// VGA text mode: 80 columns of 9 pixels, 25 rows of 16.
constexpr uint32_t PictureWidth = 720;
constexpr uint32_t PictureHeight = 400;
const std::string Caller = "Sir Robin";
const std::string Pointer = "\u263B";
const std::string FullBlock = "\u2588";

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Width and height from a PNG's header chunk; 0 x 0 for anything else.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto bigEndian = [&](size_t at) {
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return {bigEndian(16), bigEndian(20)};
}

// Once the gauge stands right of it, the game's own text keeps to columns 1 to 58.
std::string TextArea(const TermScreen& term, int row) {
    std::string text = TextAt(term, row, 1, 58);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

bool PointerOnATrack(const TermScreen& term, int fromCol, int toCol) {
    for (int row : {8, 13})
        for (int col = fromCol; col <= toCol; ++col)
            if (TextAt(term, row, col, 1) == Pointer) return true;
    return false;
}

// The gauge's squares in column 71 hold `full` blocks from the bottom up.
// The eighth, the last time-out's, stands on the frame's top and ends the game.
void ExpectGauge(const TermScreen& term, int full) {
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(TextAt(term, 22 - k, 71, 1), k <= full ? FullBlock : " ") << "gauge square " << k;
}

const std::map<std::string_view, std::function<void(const TermScreen&)>> ExpectScreen = {
    {"invitation",
     [](const TermScreen& s) {
         EXPECT_EQ(RowText(s, 5), "Sounds of cheering erupt from the forest...");
         EXPECT_EQ(RowText(s, 17), "unable to continue.  Will you take his place?");
         EXPECT_EQ(RowText(s, 20), "    (S)ure I will");
         EXPECT_EQ(RowText(s, 21), "    (N)o, I'm scared!");
         EXPECT_EQ(RowText(s, 23), "How's about it, " + Caller);
     }},
    {"prize-cards",
     [](const TermScreen& s) {
         EXPECT_TRUE(RowText(s, 5).ends_with(" way up to the bonus round...")) << RowText(s, 5);
         EXPECT_TRUE(RowText(s, 9).ends_with(" place, you could win...")) << RowText(s, 9);
         EXPECT_TRUE(StartsWith(RowText(s, 11), "A pouch with ")) << RowText(s, 11);
         const std::pair<int, const char*> cards[] = {{9, "L"}, {28, "O"}, {47, "R"}, {66, "D"}};
         for (auto [col, letter] : cards)
             EXPECT_EQ(TextAt(s, 17, col, 1), letter) << "card at column " << col;
         EXPECT_EQ(RowText(s, 22), "Pick one, " + Caller);
     }},
    {"letter-turner",
     [](const TermScreen& s) {
         EXPECT_TRUE(TextArea(s, 17).ends_with(" will show you L,N,R,S,T, and the E's..."))
             << TextArea(s, 17);
         EXPECT_TRUE(PointerOnATrack(s, 12, 22)) << "the turner nearly across the board";
         ExpectGauge(s, 0);
     }},
    {"solving",
     [](const TermScreen& s) {
         EXPECT_TRUE(StartsWith(TextArea(s, 17), Caller + ", when ")) << TextArea(s, 17);
         EXPECT_EQ(TextArea(s, 18), "you type the character that belongs there...");
         EXPECT_TRUE(PointerOnATrack(s, 1, 80));
         ExpectGauge(s, 4);
     }},
    {"outcome",
     [](const TermScreen& s) {
         EXPECT_EQ(TextArea(s, 17), "A roar of approval from the crowd of warriors...");
         EXPECT_EQ(TextArea(s, 19), "The card bearing the letter \"L\" is opened...");
         const std::string prize = TextArea(s, 21);
         EXPECT_TRUE(StartsWith(prize, "You're now worth ") ||
                     StartsWith(prize, "You've earned ") || StartsWith(prize, "You now have ") ||
                     StartsWith(prize, "You've now got "))
             << prize;
         EXPECT_EQ(TextArea(s, 23), "<MORE>");
     }},
    {"lost-by-time",
     [](const TermScreen& s) {
         EXPECT_EQ(TextArea(s, 17), "The crowd of warriors groans...");
         EXPECT_EQ(TextArea(s, 19), "Just a little too slow...");
         EXPECT_EQ(TextArea(s, 23), "<MORE>");
         // The eighth block has spilled over the top and rolled to a stop on the floor.
         ExpectGauge(s, 7);
         EXPECT_EQ(TextAt(s, 22, 61, 4), "\u2584   ");
     }},
};

// Every picture of Shots in dir, each the render of the screen its name says.
void ExpectShotsIn(const fs::path& dir) {
    for (const Shot& shot : Shots) {
        SCOPED_TRACE(std::string(shot.name));
        const std::string name(shot.name);
        EXPECT_EQ(PngSize(ReadFile(dir / (name + ".png"))),
                  std::make_pair(PictureWidth, PictureHeight));
        const std::string art = ReadFile(dir / (name + ".ans"));
        ASSERT_FALSE(art.empty());
        TermScreen screen;
        Feed(screen, art);
        ExpectScreen.at(shot.name)(screen);
    }
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "kestro-shots-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

} // namespace

TEST(ScreenshotScript, RendersEachMomentOfRealVisits) {
    TempDir out;
    ASSERT_FALSE(out.path.empty());
    const fs::path log = out.path / "script.log";
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(logFd, 0);
    Program script(
        SpawnDetached(out.path.string(),
                      {"/bin/bash", KESTRO_SOURCE_DIR "/docs/screenshots/make-screenshots.sh",
                       KESTRO_BUILD_DIR, (out.path / "shots").string()},
                      ChildStreams{.out = logFd, .err = logFd, .inherited = {}}));
    close(logFd);
    ASSERT_EQ(script.Finish(280), 0) << ReadFile(log);
    ExpectShotsIn(out.path / "shots");
}

TEST(Screenshots, TheReadmeShowsTheKeptSet) {
    const fs::path source = KESTRO_SOURCE_DIR;
    ExpectShotsIn(source / "docs" / "screenshots");
    const std::string readme = ReadFile(source / "README.md");
    for (const Shot& shot : Shots)
        EXPECT_NE(readme.find("(docs/screenshots/" + std::string(shot.name) + ".png)"),
                  std::string::npos)
            << shot.name;
}
