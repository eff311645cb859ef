#include "input/audio_status.h"

#include <cmath>
#include <cstdio>

#include "input/audio_meter.h"
#include "platform/platform_messages.h"
#include "startup/iq_settings.h"
#include "startup/settings.h"

namespace {

// Below this the input is as good as silent: a muted card, a squelched receiver
// (-60 dB of full scale).
constexpr double kWeakRms = 0.001;
// Quality updates in a row with audio but no sync before the rates are probed;
// the first comes 5 s in, time enough for the decoder to find a frame.
constexpr int kNoSyncUpdates = 1;

int noSyncRun = 0;
bool probed = false;
bool rawSource = false;  // resetAudioStatus

const char* programFor(int bits) {
    return bits == 4800 ? "callhound48" : "callhound";
}

std::string mhz(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", hz / 1e6);
    return text;
}

}  // namespace

std::string noSyncAdvice(bool found, int givenRate, int givenBits, int foundRate, int foundBits,
                         bool raw) {
    const std::string given = raw ? "TRACKAUDIORATE=" + std::to_string(givenRate)
                                  : "a sample rate of " + std::to_string(givenRate) + " Hz";
    if (!found)
        return "audio but no sync at " + given + " and " + std::to_string(givenBits) +
               " bit/s: check the rate the audio is sent at, 9600 (callhound) vs 4800 bit/s "
               "(callhound48), the tuning and the signal";
    // Only the samples per bit can be told from the audio: 4800 bit/s at 48000 Hz
    // looks the same as 9600 bit/s at 96000 Hz. Both readings are offered.
    const double perBit = static_cast<double>(foundRate) / foundBits;
    const long rateForGivenBits = std::lround(perBit * givenBits);
    const long otherBits = givenBits == 9600 ? 4800 : 9600;
    const bool otherBitsFits = std::lround(givenRate / perBit) == otherBits;
    std::string found1, fix1;
    if (rateForGivenBits != givenRate) {
        found1 = "at " + std::to_string(rateForGivenBits) + " Hz";
        fix1 = raw ? "set TRACKAUDIORATE=" + std::to_string(rateForGivenBits)
                   : "the audio is at " + std::to_string(rateForGivenBits) + " Hz";
    }
    std::string found2, fix2;
    if (otherBitsFits) {
        found2 = "at " + std::to_string(otherBits) + " bit/s";
        fix2 = std::string("run ") + programFor(static_cast<int>(otherBits));
    }
    if (found1.empty() && found2.empty()) {
        found1 =
            "at " + std::to_string(foundRate) + " Hz and " + std::to_string(foundBits) + " bit/s";
        fix1 = raw ? "set TRACKAUDIORATE=" + std::to_string(foundRate) : "check the audio";
        if (foundBits != givenBits) fix1 += std::string(" and run ") + programFor(foundBits);
    }
    auto either = [](const std::string& a, const std::string& b) {
        return a.empty() ? b : b.empty() ? a : a + ", or " + b;
    };
    return "audio but no sync at " + given + " and " + std::to_string(givenBits) +
           " bit/s; the control channel is found " + either(found1, found2) + " (" +
           either(fix1, fix2) + ")";
}

std::string noSyncIqAdvice(bool found, double iqRate, double centerHz, double controlHz,
                           int givenRate, int givenBits, int foundRate, int foundBits) {
    const std::string given =
        "IQ but no sync at TRACKIQRATE=" + std::to_string(std::lround(iqRate)) +
        ", TRACKIQCENTER=" + mhz(centerHz) + " and TRACKCCFREQ=" + mhz(controlHz) + " (" +
        std::to_string(givenBits) + " bit/s)";
    if (found && givenRate > 0) {
        // The discriminator audio runs fast or slow by as much as the IQ rate is off.
        const double perBit = static_cast<double>(foundRate) / foundBits;
        const long rate = std::lround(iqRate * perBit * givenBits / givenRate);
        return given + "; the control channel is found as if TRACKIQRATE were " +
               std::to_string(rate) + " (set TRACKIQRATE=" + std::to_string(rate) +
               " to the rate the samples were taken at)";
    }
    return given +
           ": check TRACKIQRATE (the rate the samples were taken at), TRACKIQCENTER (where "
           "the capture is tuned; TRACKCCFREQ when not set) and TRACKCCFREQ (the control "
           "channel, inside the capture), then the signal";
}

const char* audioStatusWord() {
    AudioMeter* meter = audioMeter();
    if (!meter) return nullptr;
    const AudioMeter::Window w = meter->takeWindow();
    if (w.samples == 0) {
        noSyncRun = 0;
        return "noAudio";
    }
    if (w.rms < kWeakRms) {
        noSyncRun = 0;
        return "weakAud";
    }
    if (++noSyncRun >= kNoSyncUpdates && !probed &&
        meter->recent().size() >= static_cast<std::size_t>(meter->sampleRate())) {
        probed = true;
        RateGuess guess;
        const bool found = guessRates(meter->recent(), meter->sampleRate(), bitRate, guess);
        // Audio that decodes at the set rates has stopped or faltered: the source
        // says so itself (a server gone, no audio), and no rate is to blame.
        if (guess.setRatesDecode) return "noSync ";
        if (iqSettings.enabled()) {
            const double center =
                iqSettings.centerHz != 0 ? iqSettings.centerHz : defaultIqCenter(iqSettings);
            platformWarning(noSyncIqAdvice(found, iqSettings.sampleRate, center,
                                           iqSettings.controlHz, meter->sampleRate(), bitRate,
                                           guess.sampleRate, guess.bitRate));
            return "noSync ";
        }
        platformWarning(noSyncAdvice(found, meter->sampleRate(), bitRate, guess.sampleRate,
                                     guess.bitRate, rawSource));
    }
    return "noSync ";
}

void resetAudioStatus(bool rawAudio) {
    noSyncRun = 0;
    probed = false;
    rawSource = rawAudio;
}
