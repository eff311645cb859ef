// The wide captures as they come, for whoever cuts every call out of them
// (TRACKRECORDCALLS=all): each IQ pipeline hands its samples here, on the
// thread that runs it, with its source's number (1 for TRACKIQ, n for
// TRACKIQn). Without a listener a pipeline pays one atomic test.
#pragma once

#include <cstddef>

#include "iq/iq_format.h"

class CaptureListener {
  public:
    virtual ~CaptureListener() = default;
    // Any thread; samples of one source come in their order.
    virtual void captured(int source, const Iq* samples, std::size_t count) = 0;
};

// Null stops it; returns once no pipeline is inside the old listener.
void setCaptureListener(CaptureListener* listener);
void captureTapPut(int source, const Iq* samples, std::size_t count);
