// TRACKRECORD: every sample the decoder takes is appended to a file, so that any
// run can be replayed with TRACKEDGES.
#pragma once

#include <string>

#include "hw/edge_capture.h"

bool openSampleRecord(const std::string& fileName);
void closeSampleRecord();
void recordSample(EdgeSample s);
