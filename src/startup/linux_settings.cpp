#include "startup/linux_settings.h"

#include <strings.h>

#include <cstdlib>
#include <string>

Settings settings;

namespace {

// A path, device or number as given; empty when unset.
template <std::string Settings::*field>
void textValue(Settings& s, const char* value) {
    s.*field = value ? value : "";
}

// On when the value is the keyword, in any case.
template <bool Settings::*field>
void wordFlag(Settings& s, const char* value, const char* word) {
    s.*field = value && strcasecmp(value, word) == 0;
}

// On when the variable is defined at all, even empty or 0.
template <bool Settings::*field>
void presence(Settings& s, const char* value) {
    s.*field = value != nullptr;
}

template <int port>
void comDevice(Settings& s, const char* value) {
    s.comDevice[port] = value ? value : "";
}

template <int n, std::string Settings::IqMore::*field>
void iqMore(Settings& s, const char* value) {
    s.iqMore[n].*field = value ? value : "";
}

#define CALLHOUND_IQ_MORE(n)                                                    \
    {"TRACKIQ" #n, iqMore<n, &Settings::IqMore::source>, nullptr},              \
        {"TRACKIQ" #n "CENTER", iqMore<n, &Settings::IqMore::center>, nullptr}, \
        {"TRACKIQ" #n "RATE", iqMore<n, &Settings::IqMore::rate>, nullptr},     \
        {"TRACKIQ" #n "FORMAT", iqMore<n, &Settings::IqMore::format>, nullptr}, \
        {"TRACKIQ" #n "GAIN", iqMore<n, &Settings::IqMore::gain>, nullptr}, {   \
        "TRACKIQ" #n "PPM", iqMore<n, &Settings::IqMore::ppm>, nullptr          \
    }

constexpr SettingRow kSettingRows[] = {
    // The radio settings: their text is the usage text's first pages.
    {"TRACKENV", nullptr, nullptr},
    {"TRACKSCAN", textValue<&Settings::trackScan>, nullptr},
    {"TRACKSCANPORT", textValue<&Settings::trackScanPort>,
     "\tTRACKSCANPORT\tand TRACKSLICERPORT also take a device such as /dev/ttyUSB0\n"},
    {"TRACKSCANBAUD", textValue<&Settings::trackScanBaud>, nullptr},
    {"TRACKSCANPARK", textValue<&Settings::trackScanPark>, nullptr},
    {"TRACKSLICERPORT", textValue<&Settings::trackSlicerPort>, nullptr},
    {"TRACKSLICERMODE", textValue<&Settings::trackSlicerMode>, nullptr},
    {"TRACKSLICERPIN", textValue<&Settings::trackSlicerPin>, nullptr},
    {"NOEMERGENCY", presence<&Settings::noEmergency>, nullptr},
    {"TRACKDIGITAL", presence<&Settings::trackDigital>, nullptr},

    // The Linux page, in its order.
    {"TRACKCOM1", comDevice<1>,
     "\tTRACKCOM1..4\tdevice of COM1..COM4 (default /dev/ttyS0../dev/ttyS3)\n"},
    {"TRACKCOM2", comDevice<2>, nullptr},
    {"TRACKCOM3", comDevice<3>, nullptr},
    {"TRACKCOM4", comDevice<4>, nullptr},
    {"TRACKEDGES", textValue<&Settings::edgeFileName>,
     "\tTRACKEDGES\tfile of recorded edges to decode instead of a slicer\n"},
    {"TRACKRECORD", textValue<&Settings::recordFileName>,
     "\tTRACKRECORD\tfile to which every edge decoded is appended\n"},
    {"TRACKREPLAY",
     [](Settings& s, const char* v) { wordFlag<&Settings::replayRealtime>(s, v, "REALTIME"); },
     "\tTRACKREPLAY\tREALTIME to replay a recording at its own pace\n"},
    {"TRACKCLOCK", textValue<&Settings::replayStart>,
     "\tTRACKCLOCK\tstart time of a replay, seconds since 1970\n"},
    {"TRACKAUDIO", textValue<&Settings::audioSpec>,
     "\tTRACKAUDIO\tdiscriminator audio: sound file, - (raw 16-bit on stdin),\n"
     "\t\t\talsa:DEVICE or udp:[HOST:]PORT\n"},
    {"TRACKAUDIORATE", textValue<&Settings::audioRate>,
     "\tTRACKAUDIORATE\tsample rate of raw audio (default 48000)\n"},
    {"TRACKAUDIODECODER", textValue<&Settings::audioDecoder>,
     "\tTRACKAUDIODECODER\taudio (default): decode the audio itself;\n"
     "\t\t\tedges: slice it into edges for the edge decoder\n"},
    {"TRACKCORRECT", textValue<&Settings::correction>,
     "\tTRACKCORRECT\ton (default): the audio decoder corrects up to two\n"
     "\t\t\tbits of a message where that is safe; off: never\n"},
    {"TRACKIQ", textValue<&Settings::iqSource>,
     "\tTRACKIQ\tIQ samples: a file or - (stdin), raw in TRACKIQFORMAT,\n"
     "\t\t\trtltcp:HOST:PORT, rtl:INDEX (librtlsdr) or soapy:ARGS\n"},
    {"TRACKIQFORMAT", textValue<&Settings::iqFormat>,
     "\tTRACKIQFORMAT\tcu8 (default), cs16 or cf32\n"},
    {"TRACKIQRATE", textValue<&Settings::iqRate>,
     "\tTRACKIQRATE\tsamples a second (default 2400000)\n"},
    {"TRACKCCFREQ", textValue<&Settings::ccFreq>,
     "\tTRACKCCFREQ\tthe control channel in MHz (needed with TRACKIQ)\n"},
    {"TRACKIQCENTER", textValue<&Settings::iqCenter>,
     "\tTRACKIQCENTER\twhere the capture is tuned, MHz\n"},
    {"TRACKPPM", textValue<&Settings::ppm>,
     "\tTRACKPPM\tthe receiver's frequency error in ppm (default 0)\n"},
    {"TRACKGAIN", textValue<&Settings::gain>,
     "\tTRACKGAIN\tan SDR's tuner gain in dB, or auto (default)\n"},
    {"TRACKIQAUDIO", textValue<&Settings::iqAudio>,
     "\tTRACKIQAUDIO\twith TRACKSCAN=IQ (the calls demodulated from the TRACKIQ\n"
     "\t\t\tcapture): alsa:DEVICE (default alsa:default) or a sound file\n"},
    {"TRACKIQ2", iqMore<2, &Settings::IqMore::source>,
     "\tTRACKIQ2..8\tmore IQ sources, as TRACKIQ, for TRACKRECORDCALLS=all; each\n"
     "\t\t\twith TRACKIQnCENTER, RATE, FORMAT, GAIN and PPM (unset: TRACKIQ's)\n"},
    {"TRACKIQ2CENTER", iqMore<2, &Settings::IqMore::center>, nullptr},
    {"TRACKIQ2RATE", iqMore<2, &Settings::IqMore::rate>, nullptr},
    {"TRACKIQ2FORMAT", iqMore<2, &Settings::IqMore::format>, nullptr},
    {"TRACKIQ2GAIN", iqMore<2, &Settings::IqMore::gain>, nullptr},
    {"TRACKIQ2PPM", iqMore<2, &Settings::IqMore::ppm>, nullptr},
    CALLHOUND_IQ_MORE(3),
    CALLHOUND_IQ_MORE(4),
    CALLHOUND_IQ_MORE(5),
    CALLHOUND_IQ_MORE(6),
    CALLHOUND_IQ_MORE(7),
    CALLHOUND_IQ_MORE(8),
    {"TRACKSCREEN", [](Settings& s, const char* v) { wordFlag<&Settings::headless>(s, v, "NONE"); },
     "\tTRACKSCREEN\tNONE to run without a terminal\n"},
    {"TRACKSCREENDUMP", textValue<&Settings::screenDumpFileName>,
     "\tTRACKSCREENDUMP\tfile that gets the last screen as text at exit\n"},
    {"TRACKKEYS", textValue<&Settings::keysFileName>,
     "\tTRACKKEYS\tfile of keys to play: seconds since start, then the key\n"},
    {"TRACKMSGLOG", textValue<&Settings::msgLogFileName>,
     "\tTRACKMSGLOG\tfile to which every control message is appended\n"},
    {"TRACKEVENTS", textValue<&Settings::eventsFileName>,
     "\tTRACKEVENTS\tfile of JSON events, one a line (- for standard output)\n"},
    {"TRACKCALLLOG", textValue<&Settings::callLogFolder>,
     "\tTRACKCALLLOG\tfolder for a CSV of finished calls per system and day\n"},
    {"TRACKMQTT", textValue<&Settings::mqttUrl>,
     "\tTRACKMQTT\tevents to mqtt[s]://[user@]host[:port]/prefix\n"},
    {"TRACKMQTTPASSWORD", textValue<&Settings::mqttPassword>,
     "\tTRACKMQTTPASSWORD\tits password\n"},
    {"TRACKMQTTPASSWORDFILE", textValue<&Settings::mqttPasswordFile>,
     "\tTRACKMQTTPASSWORDFILE\tfile holding its password\n"},
    {"TRACKMQTTDISCOVERY", textValue<&Settings::mqttDiscovery>,
     "\tTRACKMQTTDISCOVERY\tHome Assistant discovery prefix (homeassistant)\n"},
    {"TRACKICECAST", textValue<&Settings::icecastUrl>,
     "\tTRACKICECAST\tthe followed call's audio as MP3 to an Icecast\n"
     "\t\tserver: http://[user@]host[:port]/mount (TRACKSCAN=IQ or TRACKVOICE)\n"},
    {"TRACKICECASTPASSWORD", textValue<&Settings::icecastPassword>,
     "\tTRACKICECASTPASSWORD\tits source password\n"},
    {"TRACKICECASTPASSWORDFILE", textValue<&Settings::icecastPasswordFile>,
     "\tTRACKICECASTPASSWORDFILE\tfile holding its source password\n"},
    {"TRACKHAMLIBMODEL", textValue<&Settings::hamlibModel>,
     "\tTRACKHAMLIBMODEL\tHamlib rig model for TRACKSCAN=HAMLIB (default 2)\n"},
    {"TRACKHAMLIBDEV", textValue<&Settings::hamlibDevice>,
     "\tTRACKHAMLIBDEV\tits device or host:port (default localhost:4532)\n"},
    {"TRACKHTTP", textValue<&Settings::httpListen>,
     "\tTRACKHTTP\tweb view on [HOST:]PORT (host default 127.0.0.1);\n"
     "\t\t/live.mp3 there plays the followed call\n"},
    {"TRACKHTTPTOKEN", textValue<&Settings::httpToken>,
     "\tTRACKHTTPTOKEN\ttoken the web view's actions need (default: random)\n"},
    {"TRACKHTTPHOSTS", textValue<&Settings::httpHosts>,
     "\tTRACKHTTPHOSTS\thost names the web view answers to besides its\n"
     "\t\t\taddress and localhost (comma-separated)\n"},
    {"TRACKVOICE", textValue<&Settings::voiceSpec>,
     "\tTRACKVOICE\tthe audio scanner's audio, for recordings: sound file,\n"
     "\t\t\t- (raw 16-bit on stdin), alsa:DEVICE, udp:[HOST:]PORT, or iq\n"
     "\t\t\t(the calls of TRACKSCAN=IQ)\n"},
    {"TRACKVOICERATE", textValue<&Settings::voiceRate>,
     "\tTRACKVOICERATE\tsample rate of raw voice audio (default 48000)\n"},
    {"TRACKRECORDDIR", textValue<&Settings::recordDir>,
     "\tTRACKRECORDDIR\tfolder for a recording of every followed call\n"},
    {"TRACKRECORDFORMAT", textValue<&Settings::recordFormat>,
     "\tTRACKRECORDFORMAT\tFLAC (default), OPUS, WAV, MP3 or M4A (AAC, through FFmpeg)\n"},
    {"TRACKRECORDNAMES", textValue<&Settings::recordNames>,
     "\tTRACKRECORDNAMES\tcallhound (default) or trunk-recorder: its SHORTNAME/YYYY/M/D folders,\n"
     "\t\t\tits file names and call JSON\n"},
    {"TRACKRECORDGAP", textValue<&Settings::recordGap>,
     "\tTRACKRECORDGAP\tseconds left out after each tuning (default 0.2)\n"},
    {"TRACKRECORDMIN", textValue<&Settings::recordMin>,
     "\tTRACKRECORDMIN\tshortest call kept, in seconds (default 1)\n"},
    {"TRACKRECORDMAX", textValue<&Settings::recordMax>,
     "\tTRACKRECORDMAX\tlongest file, in seconds; longer calls go on (default 600)\n"},
    {"TRACKRECORDKEEP", textValue<&Settings::recordKeep>,
     "\tTRACKRECORDKEEP\trecordings kept: days (30d) or total size (20G)\n"},
    {"TRACKRECORDCALLS", textValue<&Settings::recordCalls>,
     "\tTRACKRECORDCALLS\tfollowed (default): the followed call; all: every call\n"
     "\t\t\tinside the IQ captures, each in its own file\n"},
    {"TRACKRDIO", textValue<&Settings::rdioServer>,
     "\tTRACKRDIO\trdio-scanner server to upload each recording to (http://host:3000)\n"},
    {"TRACKRDIOKEY", textValue<&Settings::rdioKey>, "\tTRACKRDIOKEY\tits API key\n"},
    {"TRACKRDIOKEYFILE", textValue<&Settings::rdioKeyFile>,
     "\tTRACKRDIOKEYFILE\tfile holding its API key\n"},
    {"TRACKRDIOSYSTEM", textValue<&Settings::rdioSystem>,
     "\tTRACKRDIOSYSTEM\tthe system's number on that server\n"},
    {"TRACKRDIOGROUPS", textValue<&Settings::rdioGroups>,
     "\tTRACKRDIOGROUPS\tgroups sent there: ids and ranges, !id denies (100-1ff,!120)\n"},
    {"TRACKOPENMHZ", textValue<&Settings::openmhzSystem>,
     "\tTRACKOPENMHZ\tOpenMHz system to upload each recording to (https://api.openmhz.com/NAME)\n"},
    {"TRACKOPENMHZKEY", textValue<&Settings::openmhzKey>, "\tTRACKOPENMHZKEY\tits API key\n"},
    {"TRACKOPENMHZKEYFILE", textValue<&Settings::openmhzKeyFile>,
     "\tTRACKOPENMHZKEYFILE\tfile holding its API key\n"},
    {"TRACKOPENMHZGROUPS", textValue<&Settings::openmhzGroups>,
     "\tTRACKOPENMHZGROUPS\tgroups sent there (as TRACKRDIOGROUPS)\n"},
    {"TRACKBCFY", textValue<&Settings::bcfySystem>,
     "\tTRACKBCFY\tBroadcastify Calls system id to upload each recording to\n"},
    {"TRACKBCFYKEY", textValue<&Settings::bcfyKey>, "\tTRACKBCFYKEY\tits API key\n"},
    {"TRACKBCFYKEYFILE", textValue<&Settings::bcfyKeyFile>,
     "\tTRACKBCFYKEYFILE\tfile holding its API key\n"},
    {"TRACKBCFYURL", textValue<&Settings::bcfyUrl>,
     "\tTRACKBCFYURL\tthe service's address (default https://api.broadcastify.com/call-upload)\n"},
    {"TRACKBCFYGROUPS", textValue<&Settings::bcfyGroups>,
     "\tTRACKBCFYGROUPS\tgroups sent there (as TRACKRDIOGROUPS)\n"},
    {"TRACKUPLOADKEEP", textValue<&Settings::uploadKeep>,
     "\tTRACKUPLOADKEEP\tunsent calls kept: days, total size or both (default 7d,2G)\n"},
    {"TRACKUPLOADWAIT", textValue<&Settings::uploadWait>,
     "\tTRACKUPLOADWAIT\tseconds a replay's end waits for the uploads (default 30)\n"},
    {"TRACKUPLOADTIMEOUT", textValue<&Settings::uploadTimeout>,
     "\tTRACKUPLOADTIMEOUT\tseconds a server may take to answer (default 60)\n"},
    {"TRACKUPLOADDIGITAL", presence<&Settings::uploadDigital>,
     "\tTRACKUPLOADDIGITAL\tupload digital calls too (skipped by default)\n"},

    {"TRACKFLAVOR", textValue<&Settings::flavour>,
     "\tTRACKFLAVOR\tauto, standard or ea (Extended Addressing) (default auto)\n"},
    {"TRACKESK", textValue<&Settings::systemKey>,
     "\tTRACKESK\tauto, on or off: the system key (ESK) (default auto)\n"},

#undef CALLHOUND_IQ_MORE
    // Not ours, but read through here all the same.
    {"TERM", textValue<&Settings::terminalType>, nullptr},
};

}  // namespace

const SettingRow* settingRows(int& count) {
    count = static_cast<int>(sizeof kSettingRows / sizeof kSettingRows[0]);
    return kSettingRows;
}

const char* environmentValue(const char* name) {
    return std::getenv(name);
}

namespace {

// TRACKSCANPORT or TRACKSLICERPORT naming a device (/dev/ttyUSB0): the COM port
// that has it (as TRACKCOMn or as its default /dev/ttyS), else the first COM port
// not named otherwise, which then gets it. The port rule then sees COMn.
void portFromDevice(Settings& s, std::string& port, const std::string& other) {
    if (port.empty() || port[0] != '/') return;
    int chosen = 0;
    for (int n = 1; n <= 4 && !chosen; ++n)
        if (s.comDevice[n] == port ||
            (s.comDevice[n].empty() && port == "/dev/ttyS" + std::to_string(n - 1)))
            chosen = n;
    for (int n = 1; n <= 4 && !chosen; ++n)
        if (s.comDevice[n].empty() && "COM" + std::to_string(n) != other) {
            chosen = n;
            s.comDevice[n] = port;
        }
    if (!chosen) return;  // all four named: the port rule gives no port
    port = "COM" + std::to_string(chosen);
}

}  // namespace

Settings settingsFromEnvironment() {
    Settings s;
    for (const SettingRow& row : kSettingRows)
        if (row.read) row.read(s, environmentValue(row.name));
    portFromDevice(s, s.trackScanPort, s.trackSlicerPort);
    portFromDevice(s, s.trackSlicerPort, s.trackScanPort);
    return s;
}

void readLinuxSettings() {
    settings = settingsFromEnvironment();
}
