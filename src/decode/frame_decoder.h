// Bit recovery and frame decoding: EdgeSamples in, checked control messages out.
#pragma once

#include <cstdint>

#include "decode/control_message.h"
#include "decode/message_decoder.h"
#include "hw/edge_capture.h"

class FrameDecoder : public MessageDecoder {
  public:
    explicit FrameDecoder(int bitRate);

    // The 45 compared sync bits in the window of the last 48 bits (newest in bit
    // 0): 0x1555 (the low 13 bits of W1), 0x5712 (W2) and 0x5555 (W3). The three
    // oldest bits are not compared; a frame starts where fewer than 5 differ.
    static constexpr std::uint64_t kSyncBits = (0x1555ull << 32) | (0x5712ull << 16) | 0x5555ull;
    static constexpr std::uint64_t kSyncMask = (1ull << 45) - 1;

    // One sample from the EdgeRing; may hand on up to three messages and may
    // flip slicerInvert.
    void processSample(EdgeSample sample);

    // The check bits the decoder expects for 28 message bits.
    static std::uint16_t checkBits(std::uint32_t value);
    // One message bit from its three copies (the middle one sent inverted).
    static int vote(int c1, int c2, int c3);

    double bitPeriod() const { return bitPeriod_; }
    double elapsed() const { return elapsed_; }
    double phase() const { return phase_; }
    int captureLength() const { return captureLength_; }
    int bitsSinceSync() const { return bitsSinceSync_; }
    int invertedSyncs() const { return invertedSyncs_; }

  private:
    static constexpr int kCaptureSize = 600;

    // The check code of one message as it is assembled bit by bit.
    struct MessageCheck {
        std::uint8_t messageBits[28] = {};
        int bitCount = 0;
        std::uint16_t checkRegister = 0x7D7;
        std::uint16_t checkValue = 0;
        std::uint16_t mismatches = 0;

        void reset();
        void feed(int v);
        std::uint32_t value() const;
    };

    void decodeFrame();
    void assemble(int start);
    void handOn();
    void flipPolarity();

    double bitPeriod_;
    double halfBit_;
    double elapsed_ = 0;
    double phase_ = 0;
    int levelFlip_;  // 1 at 4800 bit/s, where the slicer level arrives inverted

    // The last 48 bits, newest in bit 0: the three 16-bit window words
    // W1:W2:W3 side by side, so a shift and a compare each take one step.
    std::uint64_t window_ = 0;
    std::uint8_t capture_[kCaptureSize] = {};
    int captureLength_ = 0;
    int bitsSinceSync_ = 300;
    int invertedSyncs_ = 0;

    MessageCheck check_;
    ControlMessage message_;
    // Until the first sync the capture holds bits of no known frame, and until the
    // second nothing is held: neither may reach the sink.
    bool framed_ = false;
    bool holding_ = false;
};

// The one decoder of the program, created by the main loop before its first
// pass; key commands read its frameSync. Null until then.
extern FrameDecoder* frameDecoder;
