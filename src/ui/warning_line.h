// Platform warnings come from any thread (a capture thread, a rig worker); only
// the main thread draws. It shows them here, on the response line.
#pragma once

// Shows the newest platform warning not shown before on row 43 in the warning
// colour, cut to the line; false when there was none. Main thread only.
bool showNewPlatformWarning();
