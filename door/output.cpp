#include "door/output.h"

#include "door/carrier.h"
#include "door/door_state.h"
#include "door/lifecycle.h"
#include "door/local_screen.h"
#include "platform/platform.h"

namespace {

constexpr char ColourCodeByte = 0x03;

// Index 0 is the default; 1 to 36 are the codes "1" to "[".
const ColourPair ColourCodes[37] = {
    {7, 0},  {11, 0}, {14, 0}, {5, 0},  {15, 1}, {2, 0},  {28, 0}, {1, 0},  {15, 0}, {10, 0},
    {14, 1}, {13, 1}, {11, 1}, {7, 1},  {14, 2}, {15, 2}, {15, 3}, {14, 3}, {0, 3},  {15, 4},
    {14, 4}, {11, 4}, {10, 4}, {15, 5}, {14, 5}, {0, 5},  {0, 6},  {11, 6}, {14, 6}, {15, 6},
    {0, 7},  {1, 7},  {14, 7}, {15, 7}, {23, 0}, {30, 0}, {31, 0}};

void SendPiece(const std::string& piece) {
    ConsoleWrite(piece);
    if (!Door.LocalMode) ModemSend(piece);
}

[[noreturn]] void WriteFailed() {
    const std::string message = "Error Writing Character to Com Port.  ";
    ScreenLine(message);
    ErrorExit(message);
}

} // namespace

ColourPair ColourCodePair(char selector) {
    int code = static_cast<unsigned char>(selector) - 48;
    if (code > 9) code -= 7;
    if (code < 1 || code > 36) code = 0;
    return ColourCodes[code];
}

std::string AnsiColour(int fg, int bg) {
    if (!Door.AnsiMode || fg > 31 || bg > 7) return "";
    return PcColourSequence(fg, bg);
}

void DoorPrint(const std::string& text) {
    CarrierCheck();
    size_t start = 0;
    for (;;) {
        size_t p = text.find(ColourCodeByte, start);
        if (p == std::string::npos) break;
        SendPiece(text.substr(start, p - start));
        if (p + 1 < text.size()) {
            ColourPair pair = ColourCodePair(text[p + 1]);
            if (Door.AnsiMode) DoorPrint(AnsiColour(pair.fg, pair.bg));
            start = p + 2;
        } else {
            start = p + 1;
        }
    }
    SendPiece(text.substr(start));
}

void DoorNewline() {
    DoorPrint("\r");
    DoorPrint("\n");
}

void DoorLocate(int row, int col) {
    auto number = [](int n) { return std::to_string(n < 0 ? -n : n); };
    std::string sequence = "\x1b[" + number(row) + ";" + number(col) + "H";
    ModemSend(sequence);
    ConsoleWrite(sequence);
}

void DoorPrintAt(int row, int col, const std::string& text) {
    DoorLocate(row, col);
    DoorPrint(text);
}

void DoorCls() {
    CarrierCheck();
    DoorPrint(Door.AnsiMode ? "\x1b[2J" : "\x0c");
}

void ConsoleWrite(const std::string& text) {
    if (!text.empty()) Os().LocalWrite(text);
}

void ModemSend(const std::string& text) {
    for (char c : text)
        ModemSendChar(static_cast<unsigned char>(c));
}

void ModemSendChar(unsigned char c) {
    CarrierCheck();
    // The line refuses a byte only for good (the carrier gone, a caller who
    // stopped reading, a signal): trying again would refuse it again.
    if (Os().PortWriteByte(c)) return;
    // A write cut short by a signal is no write error.
    EndWhenSignalled();
    WriteFailed();
}

void ModemFlush() {
    if (Door.LocalMode || Os().PortFlush()) return;
    EndWhenSignalled();
    // Bytes that waited for a caller who hung up are the carrier's loss.
    CarrierCheck();
    WriteFailed();
}

void DoorColour(int fg, int bg) {
    if (fg == 0 && bg == 0) return;
    DoorPrint(AnsiColour(fg, bg));
}
