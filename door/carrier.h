#pragma once
// The watch that every output and every poll of the line keeps: a caller who
// has hung up, or a signal to end the run, ends it at once.

// Ends the run when the carrier is gone; returns while the caller is there.
void CarrierCheck();
// Ends the run, as a hang-up does, once SIGHUP, SIGTERM, SIGINT or SIGQUIT has come.
void EndWhenSignalled();
