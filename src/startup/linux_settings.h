// Every setting the program reads from its environment, read once at start (after
// the TRACKENV file has been loaded into the environment) into one Settings object.
// Nothing else reads the environment. The start-up reads it and the program
// (app/: the main loop, the choice of sources) reads the program-wide `settings`
// below and gives the parts what they need: the outputs, the recorder and its
// IQ voice (app/outputs.h), the audio source its rate, the audio status words
// whether the audio is raw. Still read directly: the Hamlib and IQ scanners
// (scanner/), made through the model table's factories.
//
// To add a setting:
//   1. a field in Settings below, with its default;
//   2. one row in kSettingRows (linux_settings.cpp): the name, the reader that fills
//      the field (pathValue / textValue / wordFlag / presence, or a function of its
//      own), and the line of the usage text's Linux page;
//   3. the README, the man page (docs/callhound.1).
// The usage page, the list of known names and the reading all come from the row.
#pragma once

#include <string>

struct Settings {
    // The radio settings, as given; the start-up rules read them, each at its step.
    std::string trackScan;        // TRACKSCAN
    std::string trackScanPort;    // TRACKSCANPORT
    std::string trackScanBaud;    // TRACKSCANBAUD
    std::string trackScanPark;    // TRACKSCANPARK
    std::string trackSlicerPort;  // TRACKSLICERPORT
    std::string trackSlicerMode;  // TRACKSLICERMODE
    std::string trackSlicerPin;   // TRACKSLICERPIN
    bool noEmergency = false;     // NOEMERGENCY defined, whatever its value
    bool trackDigital = false;    // TRACKDIGITAL defined, whatever its value

    // Linux settings. Paths are kept exactly as given; keywords are matched
    // without regard to case. An empty value is the same as none.
    std::string comDevice[5];         // TRACKCOM1..4 as given; index 0 unused
    std::string edgeFileName;         // TRACKEDGES: recorded edges to decode
    std::string recordFileName;       // TRACKRECORD: every sample decoded is appended
    bool replayRealtime = false;      // TRACKREPLAY=REALTIME paces file sources as live
    std::string replayStart;          // TRACKCLOCK: start of the replay clock, epoch seconds
    std::string audioSpec;            // TRACKAUDIO
    std::string audioRate;            // TRACKAUDIORATE (checked where the source opens)
    std::string audioDecoder;         // TRACKAUDIODECODER: audio (default) or edges
    std::string correction;           // TRACKCORRECT: on (default) or off
    bool headless = false;            // TRACKSCREEN=NONE
    std::string screenDumpFileName;   // TRACKSCREENDUMP
    std::string keysFileName;         // TRACKKEYS
    std::string msgLogFileName;       // TRACKMSGLOG
    std::string eventsFileName;       // TRACKEVENTS: JSON lines, - for standard output
    std::string callLogFolder;        // TRACKCALLLOG: daily CSV of finished calls
    std::string mqttUrl;              // TRACKMQTT: mqtt[s]://[user@]host[:port]/prefix
    std::string mqttPassword;         // TRACKMQTTPASSWORD (never shown or logged)
    std::string mqttPasswordFile;     // TRACKMQTTPASSWORDFILE: the password's first line
    std::string icecastUrl;           // TRACKICECAST: http://[user@]host[:port]/mount
    std::string icecastPassword;      // TRACKICECASTPASSWORD (never shown or logged)
    std::string icecastPasswordFile;  // TRACKICECASTPASSWORDFILE: the password's first line
    std::string mqttDiscovery;        // TRACKMQTTDISCOVERY: Home Assistant's discovery prefix
    std::string iqSource;             // TRACKIQ; the IQ settings are checked where it opens
    std::string iqFormat;             // TRACKIQFORMAT
    std::string iqRate;               // TRACKIQRATE
    std::string iqCenter;             // TRACKIQCENTER
    std::string ccFreq;               // TRACKCCFREQ
    std::string ppm;                  // TRACKPPM
    std::string gain;                 // TRACKGAIN
    std::string iqAudio;              // TRACKIQAUDIO
    // TRACKIQ2..8 and their CENTER, RATE, FORMAT, GAIN and PPM: more captures,
    // numbered as the COM ports are (index 2..8; 0 and 1 unused).
    struct IqMore {
        std::string source, center, rate, format, gain, ppm;
    };
    IqMore iqMore[9];
    std::string recordCalls;   // TRACKRECORDCALLS: followed (default) or all
    std::string hamlibModel;   // TRACKHAMLIBMODEL
    std::string hamlibDevice;  // TRACKHAMLIBDEV
    std::string flavour;       // TRACKFLAVOR: auto, standard or ea
    std::string systemKey;     // TRACKESK: auto, on or off
    std::string httpListen;    // TRACKHTTP: [HOST:]PORT of the web view
    std::string httpToken;     // TRACKHTTPTOKEN: what its actions need
    std::string httpHosts;     // TRACKHTTPHOSTS: names it answers to besides its address
    // Recordings of followed calls (checked where the recorder starts).
    std::string voiceSpec;     // TRACKVOICE: the audio scanner's audio
    std::string voiceRate;     // TRACKVOICERATE
    std::string recordDir;     // TRACKRECORDDIR
    std::string recordFormat;  // TRACKRECORDFORMAT
    std::string recordGap;     // TRACKRECORDGAP
    std::string recordMin;     // TRACKRECORDMIN
    std::string recordMax;     // TRACKRECORDMAX
    std::string recordKeep;    // TRACKRECORDKEEP
    std::string recordNames;   // TRACKRECORDNAMES: callhound or trunk-recorder
    // Uploads of the recordings to call servers (checked where they open). The
    // keys are never shown or logged.
    std::string rdioServer;      // TRACKRDIO: http://host:3000
    std::string rdioKey;         // TRACKRDIOKEY
    std::string rdioKeyFile;     // TRACKRDIOKEYFILE
    std::string rdioSystem;      // TRACKRDIOSYSTEM: the system's number there
    std::string rdioGroups;      // TRACKRDIOGROUPS
    std::string openmhzSystem;   // TRACKOPENMHZ: https://api.openmhz.com/<short name>
    std::string openmhzKey;      // TRACKOPENMHZKEY
    std::string openmhzKeyFile;  // TRACKOPENMHZKEYFILE
    std::string openmhzGroups;   // TRACKOPENMHZGROUPS
    std::string bcfySystem;      // TRACKBCFY: Broadcastify's system id
    std::string bcfyKey;         // TRACKBCFYKEY
    std::string bcfyKeyFile;     // TRACKBCFYKEYFILE
    std::string bcfyUrl;         // TRACKBCFYURL: the service's address
    std::string bcfyGroups;      // TRACKBCFYGROUPS
    std::string uploadKeep;      // TRACKUPLOADKEEP: 7d,2G
    std::string uploadWait;      // TRACKUPLOADWAIT: seconds a replay's end waits
    std::string uploadTimeout;   // TRACKUPLOADTIMEOUT: seconds an answer may take
    bool uploadDigital = false;  // TRACKUPLOADDIGITAL defined

    std::string terminalType;  // TERM, for what the terminal can do beyond terminfo
};

// The settings of this run. Filled by readLinuxSettings, then only read (the
// readers are named at the top of this header); tests set fields directly.
extern Settings settings;

// One known setting.
struct SettingRow {
    const char* name;
    // Fills the field from the value, null when the variable is not defined.
    void (*read)(Settings& s, const char* value);
    // The line of the usage text's Linux page, or null for none of its own.
    const char* usage;
};

// Every setting in the order of the usage text.
const SettingRow* settingRows(int& count);

// The value of one environment variable, null when it is not defined. The one
// place the environment is read.
const char* environmentValue(const char* name);

// A fresh Settings from the environment as it is now.
Settings settingsFromEnvironment();
// settings = settingsFromEnvironment().
void readLinuxSettings();
