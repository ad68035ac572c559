#pragma once
// Terminal settings this run changed, so that every way out (a normal end, a
// failure, a signal) gives the sysop's terminal and the BBS's serial port back
// exactly as they were.

// Remembers the settings of terminal fd before the first change; false when
// fd is no terminal.
bool SaveTerminalMode(int fd);
// Gives fd's remembered settings back now and forgets them.
void RestoreTerminalMode(int fd);
void RestoreAllTerminalModes();
// Bytes written to the sysop's terminal at the very end: default colours,
// cursor shown again. fd -1 means none.
void SetRestoreConsole(int fd);
