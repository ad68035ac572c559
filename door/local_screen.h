#pragma once
// Direct writes to the sysop's screen, never sent to the caller: the status
// row, operator notices, help, install and uninstall texts.
#include <string>

// The sysop's bottom row, kept for the status of the call.
inline constexpr int StatusRow = 25;
inline constexpr int ScreenColumns = 80;

std::string PcColourSequence(int fg, int bg);
void ScreenCls();
void ScreenLocate(int row, int col);
void ScreenColour(int fg, int bg);
void ScreenForeground(int fg); // the background stays as it is
void ScreenPrint(const std::string& text);
void ScreenNewline();
void ScreenLine(const std::string& text); // text, then a line break
void ScreenCursor(bool visible);
void ScreenSaveCursor();
void ScreenRestoreCursor();
// Blanks the status row, leaving the cursor where it was.
void ClearBottomRow();
