// The recordings' replay: a control channel of five followed calls and a voice
// file holding one tone per call, replayed by the real program with
// TRACKRECORDDIR=rec (tests of the recorder and of what reads its recordings).
#pragma once

#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace recording_fixture {

constexpr int kVoiceRate = 16000;

struct Tone {
    double from, to, hz;
};

// What the scanner hears: each call's tone while it is on the air (a little
// past its last update, until the hang parks the scanner), silence between.
const Tone kVoice[] = {
    {1.0, 3.6, 500},    {4.0, 6.6, 500},    {8.0, 10.05, 600},  {10.05, 11.55, 700},
    {11.55, 14.1, 900}, {17.0, 19.1, 1100}, {19.5, 21.6, 1100},
};
const std::vector<double> kTones = {500, 600, 700, 900, 1100};

struct Recording {
    const char* name;  // under rec/2023-11-14/
    double hz;
    const char* lcns;
    double seconds;  // about: from the tuning and the gap to the park or the switch
    bool emergency;
};

// ROADS held over its hang and back on LCN 3; ROADS with another caller; FIRE
// taking over as the better call; PARKS as an emergency taking over from FIRE;
// PARKS held by id (above the threshold), over a hang and back on LCN 4.
const Recording kRecordings[] = {
    {"221321_0015_2_0100", 500, "[2,3]", 4.8, false},
    {"221328_0015_2_0100", 600, "[2]", 1.8, false},
    {"221330_0015_4_0110", 700, "[4]", 1.3, false},
    {"221331_0015_5_0120", 900, "[5]", 2.3, true},
    {"221337_0015_2_0120", 1100, "[2,4]", 3.8, false},
};

inline void writeVoice(const std::string& path) {
    std::vector<std::int16_t> s;
    const std::size_t total = 25 * kVoiceRate;
    for (std::size_t i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / kVoiceRate;
        double v = 0;
        for (const Tone& tone : kVoice)
            if (t >= tone.from && t < tone.to) v = 10000 * std::sin(2 * M_PI * tone.hz * t);
        s.push_back(static_cast<std::int16_t>(std::lround(v)));
    }
    SF_INFO info{};
    info.samplerate = kVoiceRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) return;
    sf_writef_short(f, s.data(), static_cast<sf_count_t>(s.size()));
    sf_close(f);
}

// The fixture's data files, the edges of `scenario` and the voice file, in `dir`.
inline bool prepareReplay(const std::string& dir, const std::string& scenario = "scenario.scn") {
    namespace fs = std::filesystem;
    const std::string fixture = std::string(CALLHOUND_SOURCE_DIR) + "/tests/output/replay/";
    for (const char* f : {"0015Grp.txt", "0015Sys.txt", "keys.txt"})
        fs::copy_file(fixture + f, dir + "/" + f, fs::copy_options::overwrite_existing);
    const std::string synth = std::string(CALLHOUND_BINARY_DIR) + "/edacs-synth -o " + dir +
                              "/recording.edges " + fixture + scenario;
    if (std::system(synth.c_str()) != 0) return false;
    writeVoice(dir + "/voice.wav");
    return true;
}

// The settings of the replay (the folder is the current one).
inline constexpr const char* kReplaySettings =
    "TZ=UTC TRACKSCREEN=none TRACKCLOCK=1700000000 TRACKCOM1=scanner.bin TRACKSCAN=AR8000 "
    "TRACKSCANPARK=854 TRACKEDGES=recording.edges TRACKKEYS=keys.txt TRACKVOICE=voice.wav "
    "TRACKRECORDDIR=rec TRACKEVENTS=events.jsonl TRACKCALLLOG=calls";

// Replays the scenario in a fresh folder; `wrapper` runs the program (under a
// file-size limit, say). Returns the program's exit status.
inline int runReplay(const std::string& dir, const std::string& wrapper = "",
                     const std::string& scenario = "scenario.scn", const std::string& more = "") {
    if (!prepareReplay(dir, scenario)) return -1;
    const std::string bin = CALLHOUND_BINARY_DIR;
    const std::string run = "cd " + dir + " && " + wrapper + " env -i PATH=\"$PATH\" " +
                            kReplaySettings + " " + more + " " + bin +
                            "/callhound < /dev/null > out.txt 2>&1";
    const int status = std::system(run.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace recording_fixture
