// Which edge source feeds the ring: TRACKEDGES (recorded edges), TRACKIQ (IQ
// samples), TRACKAUDIO (discriminator audio), or, with none of them, the
// serial slicer pin, which needs no source object.
#pragma once

#include <memory>

#include "input/edge_source.h"

// Null for the serial slicer pin; a source that cannot be opened stops the
// program with a message naming the setting.
std::unique_ptr<EdgeSource> openEdgeSource();
