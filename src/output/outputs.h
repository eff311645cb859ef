// The outputs other programs read, opened from the settings and closed at exit.
#pragma once

// Writes what every output has queued (for a short while at most) and closes it.
// Called by the exit clean-up once the last system has ended its calls.
void closeOutputs();
