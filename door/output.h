#pragma once
// Everything the caller sees: the same bytes to the local console and, on a
// remote call, to the modem.
#include <string>

void DoorPrint(const std::string& text);
void DoorNewline();
void DoorLocate(int row, int col);
// DoorLocate, then DoorPrint: most of the game's texts stand at a place.
void DoorPrintAt(int row, int col, const std::string& text);
void DoorCls();
std::string AnsiColour(int fg, int bg);
// Sets a colour pair; (0, 0) leaves the colours as they are.
void DoorColour(int fg, int bg);
void ConsoleWrite(const std::string& text);
void ModemSend(const std::string& text);
void ModemSendChar(unsigned char c);
// Before every wait: what the caller has been sent must have gone, or the
// wait could outlast a caller who stopped reading.
void ModemFlush();

struct ColourPair {
    int fg;
    int bg;
};
// The colour pair a door colour code (0x03 and a selector) stands for.
ColourPair ColourCodePair(char selector);
