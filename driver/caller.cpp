#include "driver/caller.h"

CallerValues Caller;
