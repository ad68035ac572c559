/*
 * Puts the shared caller record back to zeros and empty strings.
 */
#include "driver/caller.h"

CallerValues Caller;

void ResetCaller() {
    Caller = CallerValues{};
}
