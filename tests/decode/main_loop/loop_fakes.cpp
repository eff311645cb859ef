#include "loop_fakes.h"

#include "app/web_output.h"
#include "input/audio_sources.h"
#include "iq/iq_sources.h"
#include "output/call_recording.h"
#include "platform/console.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "ui/keys.h"

std::vector<HandledKey> handledKeys;
int keyCursorRow = 42, keyCursorColumn = 10;
int mainMenuDraws = 0;

EdgeSample edgeRing[kRingSize];
std::atomic<std::int32_t> ringWrite{0};
std::int32_t ringRead = 0;
std::uint16_t lastEdgeCount = 0;
std::uint16_t lastEdgeStatus = 0;
std::atomic<std::uint16_t> statusSeenHigh{0};
std::atomic<std::uint16_t> statusSeenLow{0};

FrequencyPlan* frequencyPlan = nullptr;
const char* FrequencyPlan::channelText(std::uint16_t, char) {
    return "0x000   ";
}
bool FrequencyPlan::isValidLcn(std::uint16_t) {
    return true;
}

void clearLoopFakes() {
    handledKeys.clear();
    mainMenuDraws = 0;
}

void handleKey() {
    int k = readKey();
    if (k == 0) k = 0x100 | readKey();  // extended: 0 then the scan code
    handledKeys.push_back({k, now});
    setTextPosition(keyCursorRow, keyCursorColumn);
}

void showMainMenu(int) {
    ++mainMenuDraws;
}

std::uint64_t MemorySource::pump(std::uint64_t maxTicks) {
    ++pumps;
    if (maxTicks > largestRequest) largestRequest = maxTicks;
    std::uint64_t used = 0;
    while (next_ < samples_.size()) {
        std::uint64_t t = samples_[next_] & 0x7FFF;
        if (used + t > maxTicks && used > 0) break;
        ringPush(samples_[next_++]);
        used += t;
    }
    return used;
}

std::vector<EdgeSample> steadyEdges(double seconds, int ticks) {
    std::vector<EdgeSample> out;
    int level = 0;
    for (double t = 0; t < seconds; t += ticks / kTimerHz) {
        out.push_back(static_cast<EdgeSample>((level ? 0x8000 : 0) | ticks));
        level ^= 1;
    }
    return out;
}

// Sound input is tested with the real sources; the loop tests replay edges.
std::unique_ptr<EdgeSource> makeAudioSource(const std::string& trackAudio, const std::string&,
                                            std::string& error) {
    error = "TRACKAUDIO=" + trackAudio + ": no sound input in the loop tests";
    return nullptr;
}

std::unique_ptr<EdgeSource> makeIqSource(const IqSettings& settings, int, std::string& error) {
    error = "TRACKIQ=" + settings.source + ": no IQ input in the loop tests";
    return nullptr;
}

SilentScanner silentScanner;

// Recording needs the live model's events, which these stand-ins do not make.
bool startCallRecording(const Settings&, bool, bool, std::string&) {
    return true;
}
void callRecordingPass() {}
// Nor a web view: its actions need the keys and dialogs these replace.
std::string openWebOutput(const Settings&) {
    return {};
}
void webOutputPass() {}
void closeWebOutput() {}
void stopCallRecording() {}
Recorder* callRecorder() {
    return nullptr;
}
