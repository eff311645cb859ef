// The audio scanner's audio (TRACKVOICE), for the recordings of the calls it is
// tuned to. A sound file is read in step with the program's clock (in a replay,
// the replay's: its first sample is the replay's first moment); live sources
// (standard input, UDP, a sound card) capture on a thread of their own, as the
// control channel's live audio sources do, and the main loop hands their
// blocks on with the program's time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class VoiceSource {
  public:
    // Live sources call it on their own thread with each block as it comes.
    using Deliver = std::function<void(const std::int16_t* samples, std::size_t count)>;

    virtual ~VoiceSource() = default;
    virtual bool isLive() const = 0;
    virtual int sampleRate() const = 0;

    // Live sources: start capturing; the blocks are handed to `deliver` by
    // deliver() on the main thread, which gives them their time. False with
    // error() if they cannot start.
    virtual bool start(Deliver) { return false; }
    virtual void stop() {}
    // Hands on at most `most` samples (the rest waits in the source's own
    // bounded queue, which drops and says so when it is full); returns the
    // samples handed on. A source faster than real time so never makes the
    // taker's buffers grow.
    virtual std::size_t deliver(std::size_t most) {
        (void)most;
        return 0;
    }
    // Readable while captured blocks wait for deliver(); -1 for none.
    virtual int waitFd() const { return -1; }

    // File sources: up to `count` samples into `out` (the first channel);
    // fewer at the end of the file.
    virtual std::size_t read(std::int16_t* out, std::size_t count) {
        (void)out;
        (void)count;
        return 0;
    }

    virtual std::string error() const { return {}; }

    // True when the program made this audio itself and has handed it to the
    // live streams where it was made (the IQ receiver's voice).
    virtual bool streamedWhereMade() const { return false; }
};

// The source named by TRACKVOICE: a sound file, "-" for raw signed 16-bit
// little-endian mono on standard input, "udp:[HOST:]PORT" or "alsa:DEVICE";
// raw audio at `rate`. (TRACKVOICE=iq is iq/iq_voice_tap.h's.) Null with `error` naming the
// setting. `stdinTaken`: the control channel's audio already comes on standard input.
std::unique_ptr<VoiceSource> makeVoiceSource(const std::string& spec, int rate, bool stdinTaken,
                                             std::string& error);

class VoiceFileSource : public VoiceSource {
  public:
    static std::unique_ptr<VoiceFileSource> open(const std::string& path, std::string& error);
    ~VoiceFileSource() override;
    bool isLive() const override { return false; }
    int sampleRate() const override { return rate_; }
    std::size_t read(std::int16_t* out, std::size_t count) override;
    std::string error() const override { return error_; }

  private:
    VoiceFileSource() = default;
    void* file_ = nullptr;  // SNDFILE
    int rate_ = 0;
    int channels_ = 1;
    std::vector<std::int16_t> frames_;
    std::string path_;
    std::string error_;
};

// Voice that the program makes itself on the main thread (a receiver of its
// own demodulating the followed call): push() what each pass gives, and the
// recorder takes it in the same pass, stamped with the pass's time. At most
// kQueueSeconds wait; more is dropped, counted and said once.
class PushedVoiceSource : public VoiceSource {
  public:
    static constexpr int kQueueSeconds = 4;
    explicit PushedVoiceSource(int rate) : rate_(rate) {}
    bool isLive() const override { return true; }
    int sampleRate() const override { return rate_; }
    bool start(Deliver deliver) override {
        deliver_ = std::move(deliver);
        return true;
    }
    void push(const float* samples, std::size_t count);
    void push(const std::int16_t* samples, std::size_t count);
    std::size_t deliver(std::size_t most) override;
    std::uint64_t samplesDropped() const { return dropped_; }

  private:
    std::size_t roomFor(std::size_t count);

    int rate_;
    Deliver deliver_;
    std::vector<std::int16_t> waiting_;
    std::uint64_t dropped_ = 0;
};
