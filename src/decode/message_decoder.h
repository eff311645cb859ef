// What every decoder of the control channel shares, whether it works on slicer
// edges or on audio samples: where its messages go and the state the status
// line and the key commands show (frame sync, frames, polarity flips). The
// decoder in use is currentDecoder(); the polarity is changed in one place,
// decode/polarity.h.
#pragma once

#include <cstdint>

#include "decode/control_message.h"

class MessageDecoder {
  public:
    // Where every message goes, good or bad; the main loop points it at
    // dispatchMessage. The message object is reused: the sink must not keep it.
    using MessageSink = void (*)(ControlMessage& message, void* context);

    virtual ~MessageDecoder() = default;

    void setSink(MessageSink sink, void* context) {
        sink_ = sink;
        sinkContext_ = context;
    }

    // 1 while a sync is found every 288 bits.
    int frameSync = 0;

    std::uint32_t framesDecoded() const { return framesDecoded_; }
    std::uint32_t polarityFlips() const { return polarityFlips_; }

  protected:
    MessageDecoder() = default;
    void deliver(ControlMessage& message) {
        if (sink_) sink_(message, sinkContext_);
    }

    std::uint32_t framesDecoded_ = 0;
    std::uint32_t polarityFlips_ = 0;

  private:
    MessageSink sink_ = nullptr;
    void* sinkContext_ = nullptr;
};

// The decoder the main loop feeds: the one set here (the audio decoder, when it
// is in use), else the frame decoder. Null before the main loop has made one.
MessageDecoder* currentDecoder();
void setCurrentDecoder(MessageDecoder* decoder);
