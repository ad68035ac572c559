#include "game/time_gauge.h"

GaugeState Gauge;
