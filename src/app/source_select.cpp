#include "app/source_select.h"

#include <string>

#include "decode/audio_decoder.h"
#include "input/audio_sources.h"
#include "input/edge_file_source.h"
#include "iq/iq_sources.h"
#include "startup/fatal_stop.h"
#include "startup/iq_settings.h"
#include "startup/linux_settings.h"
#include "startup/settings.h"

namespace {

// Audio, from a receiver's discriminator or from IQ through the FM receiver,
// goes to the audio decoder unless TRACKAUDIODECODER=edges.
void chooseAudioDecoder() {
    bool use = true, correct = true;
    std::string error;
    if (!audioDecoderSettings(settings.audioDecoder, settings.correction, use, correct, error))
        fatalStop(error.c_str());
    if (use && !audioDecoder) audioDecoder = new AudioDecoder(bitRate, correct);
}

}  // namespace

std::unique_ptr<EdgeSource> openEdgeSource() {
    if (!settings.edgeFileName.empty()) {
        auto source = std::make_unique<EdgeFileSource>(settings.edgeFileName);
        if (!source->error().empty()) fatalStop(source->error().c_str());
        return source;
    }
    if (!settings.iqSource.empty()) {
        std::string error;
        if (!readIqSettings(settings, iqSettings, error)) fatalStop(error.c_str());
        chooseAudioDecoder();
        std::unique_ptr<EdgeSource> source = makeIqSource(iqSettings, bitRate, error);
        if (!source)
            fatalStop(error.empty() ? "TRACKIQ: the IQ source cannot be used" : error.c_str());
        return source;
    }
    if (!settings.audioSpec.empty()) {
        std::string error;
        chooseAudioDecoder();
        std::unique_ptr<EdgeSource> source =
            makeAudioSource(settings.audioSpec, settings.audioRate, error);
        if (!source)
            fatalStop(error.empty() ? "TRACKAUDIO: the audio source cannot be used"
                                    : error.c_str());
        return source;
    }
    return nullptr;  // the serial slicer pin feeds the ring from its capture thread
}
