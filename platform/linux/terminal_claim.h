#pragma once
// One process at a time takes a terminal as its console. Two nodes started
// from one shell (socat forking a node for each caller) would otherwise both
// make it raw, and the one ending last would leave it as the other made it.

// Claims the terminal fd is on, until this process ends or gives it back;
// false when another process holds it. A terminal whose device cannot be
// opened anew (no /dev in a chroot, another user's) is taken unclaimed.
bool ClaimTerminal(int fd);
// Gives back this process's claim on the terminal fd is on.
void ReleaseTerminal(int fd);
