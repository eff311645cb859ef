// Opening a file the user named as an input (TRACKEDGES, TRACKAUDIO, TRACKIQ,
// TRACKVOICE) without hanging: a FIFO is opened without waiting for its writer,
// then waited for in steps that a stop signal (SIGTERM, SIGINT, SIGHUP) ends, and
// a device is opened without blocking. The descriptor is handed on blocking, as
// the readers expect.
#pragma once

#include <string>

// A readable descriptor of `path`, or -1 with `why` (the system's reason).
// `setting` names the setting in the message that a FIFO is waited for.
int openInput(const std::string& path, const std::string& setting, std::string& why);
