#pragma once
// Where everything of the bonus round stands on the caller's 80 x 25 screen,
// stated once for the phases that draw it and the tests that read it back.
// Rows and columns count from 1, as the caller's terminal does.

// The title every screen of the visit starts with.
inline constexpr int TitleRow = 1;
inline constexpr int TitleColumn = 35;
inline constexpr int TitleRuleRow = 2;
// Row and column 0 are taken as the first: the rule and the story start there.
inline constexpr int EdgeColumn = 0;
inline constexpr int StoryRow = 4;

// The invitation's two answers and its question.
inline constexpr int AcceptRow = 20;
inline constexpr int RefuseRow = 21;
inline constexpr int ChoiceColumn = 5;
inline constexpr int InvitationQuestionRow = 23;

// The offer above the cards: who the caller stands in for, then the prizes.
inline constexpr int OfferRow = 9;
inline constexpr int PrizesRow = 11;
inline constexpr int PrizesSecondRow = 12;

// The four prize cards L O R D, five rows high, the letter in the middle one.
inline constexpr int CardTopRow = 15;
inline constexpr int CardLetterRow = 17;
inline constexpr int CardBottomRow = 19;
inline constexpr int CardCount = 4;
inline constexpr int CardColumns[CardCount] = {5, 24, 43, 62};

// The puzzle board: one or two lines of 17 tiles, each framed four rows high
// (edge, two tile rows, edge) from its top row on.
inline constexpr int BoardCells = 17;
inline constexpr int BoardColumn = 5;
inline constexpr int BoardWidth = 4 * BoardCells + 1;
constexpr int BoardTop(int n) {
    return n == 2 ? 9 : 4;
}
// Screen row where the letters of board line n (1 or 2) show: the lower tile row.
constexpr int LetterRow(int n) {
    return BoardTop(n) + 2;
}
// Screen column of the middle of cell c (1..17): where its letter shows.
constexpr int CellColumn(int c) {
    return 4 * c + 3;
}
// The cell whose middle column is col, or 0 for a column off the tiles.
constexpr int CellAtColumn(int col) {
    return (col - 3) % 4 == 0 && (col - 3) / 4 >= 1 && (col - 3) / 4 <= BoardCells ? (col - 3) / 4
                                                                                   : 0;
}
// The track under the last board line, where the turner and the pointer walk.
constexpr int TrackRow(int lineCount) {
    return BoardTop(lineCount == 2 ? 2 : 1) + 4;
}

// The turner's walks: first right to left, the column left behind going from
// the first to the last here; then back left to right.
inline constexpr int TurnerOutFrom = 78;
inline constexpr int TurnerOutTo = 2;
inline constexpr int TurnerBackFrom = 1;
inline constexpr int TurnerBackTo = 75;
// The solving pointer starts at the right end of the lower track; with two
// lines it climbs at the left end to the track under line 1 and walks back.
inline constexpr int PointerRightEnd = 75;
inline constexpr int PointerLeftEnd = 1;
inline constexpr int ClimbColumn = 3;

// The rows under the board where the phases talk to the caller, left of the
// time gauge: what is said (two rows), a question and its answers, the
// cursor's rest while solving, the last question, the card asked, <MORE>.
inline constexpr int SayRow = 17;
inline constexpr int SaySecondRow = 18;
inline constexpr int AskRow = 19;
inline constexpr int RestRow = 20;
inline constexpr int LastAskRow = 21;
inline constexpr int PickRow = 22;
inline constexpr int MoreRow = 23;
// The message rows a phase blanks before it writes its own.
inline constexpr int MessageWidth = 58;
// Where "Which ones ?" stands, and the three consonants after it.
inline constexpr int WhichOnesColumn = 5;
constexpr int ConsonantColumn(int pick) {
    return 16 + 2 * pick;
}

// The time gauge: a thermometer at the right whose tube fills from the bulb up,
// one square for each interval that passes without a key.
inline constexpr int GaugeTopRow = 14;
inline constexpr int GaugeTubeTop = 15;
inline constexpr int GaugeTubeBottom = 21;
inline constexpr int GaugeBulbRow = 22;
inline constexpr int GaugeBaseRow = 23;
inline constexpr int GaugeLeft = 69;
inline constexpr int GaugeTubeLeft = 70;
inline constexpr int GaugeTubeColumn = 71;
inline constexpr int GaugeSteps = 8;
// The square step k (1..8) fills.
constexpr int GaugeStepRow(int k) {
    return GaugeBulbRow - k;
}
