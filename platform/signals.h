#pragma once
// The signals that end a run (SIGHUP, SIGTERM, SIGINT, SIGQUIT) become a flag
// and a descriptor that turns readable, so every wait in poll() wakes for them.
void InstallSignalHandlers();
bool EndSignalled();
// Readable from the first ending signal on; never drained, so no later wait
// can sleep through it.
int SignalWakeDescriptor();
