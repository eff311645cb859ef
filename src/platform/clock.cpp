#include "platform/clock.h"

Seconds now = 0;
