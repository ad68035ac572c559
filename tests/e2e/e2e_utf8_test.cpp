// A caller whose terminal shows UTF-8: the CP437 glyphs of the cards, the
// board and the gauge must arrive as their UTF-8 characters and land in the
// right cells; a UTF-8 key is one key.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/harness/game_player.h"
#include "tests/harness/real_program.h"

namespace {

// True when every byte belongs to a whole, shortest-form UTF-8 sequence.
bool ValidUtf8(const std::string& bytes) {
    // The step is left out of the loop header because each pass moves on by the length of the
    // sequence it has just checked.
    for (size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The lead byte alone sets the length. Continuation bytes, 0xC0, 0xC1 and anything above
        // 0xF4 cannot start a sequence and give 0. The CP437 pair DA C4 shows how unconverted text
        // fails: DA asks for one continuation byte, but C4 & 0xC0 is 0xC0, not 0x80.
        const size_t length = b < 0x80                 ? 1
                              : b >= 0xC2 && b <= 0xDF ? 2
                              : (b & 0xF0) == 0xE0     ? 3
                              : b >= 0xF0 && b <= 0xF4 ? 4
                                                       : 0;
        // A length of 0 must leave here, or i would stop moving. The second test rejects a
        // sequence cut off at the end and keeps bytes[i + k] in range.
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// A run of neighbouring screen cells that starts at row, col; each string is the one character a
// cell must show, in UTF-8.
struct Glyphs {
    int row, col;
    std::vector<std::string> cells;
};

// Compares the k-th string with the cell at col + k. EXPECT rather than ASSERT lets one run report
// every wrong cell, each with a dump of the screen.
void ExpectGlyphs(const GamePlayer& player, const std::vector<Glyphs>& rows) {
    for (const Glyphs& g : rows)
        for (size_t k = 0; k < g.cells.size(); ++k)
            EXPECT_EQ(player.Cell(g.row, g.col + static_cast<int>(k)), g.cells[k])
                << "row " << g.row << " col " << g.col + static_cast<int>(k) << "\n"
                << player.ScreenDump();
}

// The four raised cards L O R D at columns 5, 24, 43 and 62.
void ExpectCards(const GamePlayer& player) {
    const int columns[4] = {5, 24, 43, 62};
    const char* letters[4] = {"L", "O", "R", "D"};
    const std::string bar = "\u2500";
    for (int k = 0; k < 4; ++k) {
        const int c = columns[k];
        // Each card is nine cells wide with its letter in the middle, at c + 4: the L of the card
        // at column 5 stands in column 9. Row 18 is not checked.
        ExpectGlyphs(player,
                     {{15, c, {"\u250C", bar, bar, bar, bar, bar, bar, bar, "\u2510"}},
                      {16, c, {"\u2502", " ", " ", " ", " ", " ", " ", " ", "\u2502"}},
                      {17, c, {"\u2502", " ", " ", " ", letters[k], " ", " ", " ", "\u2502"}},
                      {19, c, {"\u2514", bar, bar, bar, bar, bar, bar, bar, "\u2518"}}});
    }
}

// Samples the board's half and full blocks from column 5, then the gauge: a tube over columns 70
// to 72 that widens at row 21 to a bulb over columns 69 to 73, filled in row 22.
void ExpectBoardFrameAndGauge(const GamePlayer& player) {
    const std::string full = "\u2588", lower = "\u2584", upper = "\u2580", bar = "\u2500";
    const std::string side = "\u2502";
    ExpectGlyphs(player, {{4, 5, {lower, lower, lower, lower, lower}},
                          {5, 5, {full}},
                          {7, 5, {upper, upper, upper}},
                          {14, 70, {"\u250C", bar, "\u2510"}},
                          {15, 70, {side, " ", side}},
                          {20, 70, {side, " ", side}},
                          {21, 69, {"\u250C", "\u2518", " ", "\u2514", "\u2510"}},
                          {22, 69, {side, full, full, full, side}},
                          {23, 69, {"\u2514", bar, bar, bar, "\u2518"}}});
}

// One running visit and the line to it. The members are initialised in the order they are
// declared, and each needs the one before: the host directory and arguments start the child, whose
// pid and pty master then go to program and line. Reordering them would read members not yet set.
struct Utf8Call {
    RealHost real;
    PtyChild child;
    Program program;
    TranslatingBbs line;
    explicit Utf8Call(const std::string& encoding, Conversion conversion = Conversion::None,
                      const std::vector<std::string>& more = {})
        : real(Settings(encoding, more)), child(SpawnOnPty(real.Dir(), real.VisitArgs())),
          program(child.pid), line(child.master, child.master) {
        line.conversion = conversion;
    }
    // Static, since it runs while real, the first member, is still being built. The two common
    // settings go in front, so a case's own lines, such as "LowGlyphs = ascii", follow them.
    static std::vector<std::string> Settings(const std::string& encoding,
                                             std::vector<std::string> more) {
        more.insert(more.begin(), {"Port1 = stdio", "LineEncoding = " + encoding});
        return more;
    }
};

TEST(Utf8Caller, CardsBoardAndGaugeShowAndAUtf8KeyIsOneKey) {
    Utf8Call call("utf8");
    ASSERT_GE(call.child.pid, 0);
    GamePlayer player(call.line, true);
    player.keepTilesHidden = true;
    ASSERT_TRUE(player.AcceptInvitation()) << player.failure;
    ASSERT_TRUE(player.WaitForText("Pick one, ", 10)) << player.failure;
    ExpectCards(player);
    ASSERT_TRUE(call.line.Type("D") && player.ChooseLetters()) << player.failure;
    ExpectBoardFrameAndGauge(player);
    ASSERT_TRUE(player.ReachSolving()) << player.failure;
    // The answer below goes to tile 0, so there must be one.
    ASSERT_FALSE(player.asks.empty());
    // Two bytes typed, one key taken: the tile shows it, the next still waits.
    ASSERT_TRUE(player.Answer(0, "\u00E9", "\u00E9")) << player.failure;
    // The character typed is the two bytes C3 A9. Had the second byte counted as a key of its own,
    // it would have filled the next tile; after 0.7 seconds that tile must still be a full block.
    // With a single tile there is nothing to compare.
    if (player.asks.size() > 1) {
        ASSERT_TRUE(player.WaitAsked(1)) << player.failure;
        player.Watch(0.7);
        EXPECT_EQ(player.Cell(player.asks[1].row, player.asks[1].col), "\u2588");
        ASSERT_TRUE(player.AnswerAll(1)) << player.failure;
    }
    ASSERT_TRUE(player.FinishVisit()) << player.failure;
    // The visit ends unsolved, yet the program still exits with 0.
    EXPECT_FALSE(player.solved);
    EXPECT_EQ(call.program.Finish(10), 0);
    // Collects what is still in the line after the exit, so the check below covers the last bytes
    // too.
    call.line.Drain(0.05, 1);
    EXPECT_TRUE(ValidUtf8(call.line.seen)) << "a CP437 byte went out unconverted";
}

TEST(Utf8Caller, AutoTakesUtf8OnlyFromATerminalThatShowsIt) {
    // utf8Screen and answers set up the player's terminal, and translated puts a converting BBS in
    // between. expectUtf8 is about the bytes the program sends, not about what the screen shows.
    struct Case {
        const char* terminal;
        bool utf8Screen;
        bool answers;
        bool translated;
        bool expectUtf8;
    };
    // The third case is where the two differ: the caller's screen is UTF-8, but the program must
    // keep sending CP437 because the BBS converts it on the way.
    const Case cases[] = {
        {"a UTF-8 terminal", true, true, false, true},
        {"a CP437 terminal, which shows the question as two characters", false, true, false, false},
        {"a BBS that turns CP437 into UTF-8 for its caller", true, true, true, false},
        {"a terminal that never answers", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terminal);
        Utf8Call call("auto", c.translated ? Conversion::Glyphs : Conversion::None);
        ASSERT_GE(call.child.pid, 0);
        GamePlayer player(call.line, c.utf8Screen);
        player.answerQueries = c.answers;
        ASSERT_TRUE(player.AcceptInvitation()) << player.failure;
        ASSERT_TRUE(player.WaitForText("Pick one, ", 10)) << player.failure;
        // The judgement needs the bytes as the program sent them: in the translated case they must
        // be CP437 although the caller sees UTF-8.
        const std::string& sent = call.line.raw;
        // Whatever was sent before the title is left out of the judgement.
        const size_t title = sent.find("KESTRO");
        ASSERT_NE(title, std::string::npos);
        const std::string game = sent.substr(title);
        EXPECT_EQ(ValidUtf8(game), c.expectUtf8);
        // DA C4 C4 is a corner and two bars in CP437. The sequence is not valid UTF-8, so it must
        // be there exactly when UTF-8 is not expected.
        EXPECT_EQ(game.find("\xDA\xC4\xC4") != std::string::npos, !c.expectUtf8)
            << "the card's corner as the CP437 byte";
        // Each caller sees the cards right.
        ExpectCards(player);
        // Hanging up while the game waits for a card must end the program with status 2.
        call.line.Close();
        EXPECT_EQ(call.program.Finish(5), 2);
    }
}

// The letter-turner and the pointer are the face 0x02. Behind a BBS that
// turns CP437 into UTF-8 as iconv does, it would reach a UTF-8 caller as a
// bare control and show nothing; with the defaults the door learns so from its
// encoding question and sends a stand-in a converter carries. A terminal that
// draws 0x02 still gets the face, and a setting can force the stand-in.
struct LowGlyphCase {
    // Also becomes the last part of the test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    Conversion conversion;
    bool utf8Screen;
    std::vector<std::string> settings;
    std::string pointer; // as the caller's screen shows it
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace; a
// failing case is then shown by name instead of as raw bytes.
void PrintTo(const LowGlyphCase& c, std::ostream* os) {
    *os << c.name;
}

class LowGlyphs : public testing::TestWithParam<LowGlyphCase> {};

TEST_P(LowGlyphs, TheCallerSeesThePointerAndPlaysAWholeVisit) {
    const LowGlyphCase& c = GetParam();
    Utf8Call call("auto", c.conversion, c.settings);
    ASSERT_GE(call.child.pid, 0);
    GamePlayer player(call.line, c.utf8Screen);
    player.pointerGlyph = c.pointer;
    ASSERT_TRUE(player.PlayToSolved()) << player.failure;
    EXPECT_TRUE(player.solved);
    EXPECT_EQ(call.program.Finish(10), 0);
    const std::string& sent = call.line.raw;
    // If the title is missing, find gives npos, and substr would throw; clamped to the size, it
    // yields an empty string instead.
    const std::string game = sent.substr(std::min(sent.find("KESTRO"), sent.size()));
    // Of the four cases only Cp437Terminal expects the byte 0x02. Utf8Terminal shows the same face
    // but gets it as E2 98 BB, and the other two get "@".
    EXPECT_EQ(game.find('\x02') != std::string::npos, c.pointer == "\u263B" && !c.utf8Screen)
        << "the face as the byte 0x02";
    EXPECT_FALSE(call.real.host.Exists("DEBUG.MUL")) << call.real.ErrorLog();
}

INSTANTIATE_TEST_SUITE_P(
    Caller, LowGlyphs,
    testing::Values(
        LowGlyphCase{"ConvertingBbsBeforeAUtf8Terminal", Conversion::Iconv, true, {}, "@"},
        LowGlyphCase{"Cp437Terminal", Conversion::None, false, {}, "\u263B"},
        LowGlyphCase{"Utf8Terminal", Conversion::None, true, {}, "\u263B"},
        LowGlyphCase{"Cp437TerminalWithStandInsForced",
                     Conversion::None,
                     false,
                     {"LowGlyphs = ascii"},
                     "@"}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
