// The system file reader and writer, with the agency map applied to a group list
// and every channel's tune command built by one of the scanner models: any file
// loads or ends in the PLAN= stop; what was loaded is written and reads back
// without a stop, as it was.
#include <cstring>
#include <string>
#include <vector>

#include "db/desig_lists.h"
#include "db/option_line.h"
#include "fuzz_support.h"
#include "hw/com_port.h"
#include "platform/clock.h"
#include "scanner/scanner.h"
#include "trunk/channel_record.h"
#include "trunk/system_file.h"
#include "trunk/trunk_sys.h"
#include "ui/keys.h"

namespace {

// Groups of several agencies, with and without low ID bits, for the agency map.
constexpr const char kGroups[] =
    "0010,7,5,\"A0 plain\",0,0\n0013,7,5,\"A0 low bits\",0,0\n4510,7,5,\"A2\",0,0\n"
    "6513,12,1,\"A3\",0,0\nffff,7,5,\"A7\",0,0\n";

TrunkSys* sys = nullptr;
// Kept for the whole run (reachable to the end, so not counted as leaks).
std::vector<Scanner*>* radios = new std::vector<Scanner*>;

void dropSystemFile() {
    delete sys->sysFile;
    sys->sysFile = nullptr;
    sys->channels = nullptr;
    sys->channelCount = 0;
}

void freshGroups() {
    delete sys->groups;
    sys->groups = new GroupList(sys->groupFileName);
}

void read(void*) {
    dropSystemFile();
    std::memcpy(sys->mapText, "????????", sizeof sys->mapText);
    sys->planLetter = '-';
    sys->hasAltNumbers = 0;
    sys->readSystemFile();
}

// Each agency costs walks over the whole ID range, so only the first read maps.
void readAndMap(void*) {
    read(nullptr);
    sys->applyAgencyMap();
}

void check() {
    FUZZ_CHECK(sys->channelCount >= 0 && sys->channelCount <= 28);
    FUZZ_CHECK(sys->sysFile && sys->sysFile->name);
    FUZZ_CHECK(std::strchr("890S", sys->sysFile->plan) || sys->sysFile->plan == '-');
    FUZZ_CHECK(sys->mapText[8] == '\0');
    for (int i = 0; i < sys->channelCount; ++i) {
        const ChannelRecord& r = sys->channels[i];
        FUZZ_CHECK(std::strlen(r.freqText) <= 11);
        FUZZ_CHECK(std::strpbrk(r.freqText, "\r\n") == nullptr);
    }
}

// What the file holds once read: the keys, the option codes and the channel lines
// a save writes.
struct Loaded {
    std::string name, map, letters, codes;
    char plan;
    struct Channel {
        std::string freqText;
        std::uint16_t lcn;
        std::int16_t altNumber;
        std::uint32_t useCount;
        bool operator==(const Channel&) const = default;
    };
    std::vector<Channel> channels;
    bool operator==(const Loaded&) const = default;
};

// Channels never seen are not written, and without alternate numbers every one is
// written as none. A frequency text with a comma cannot come back: the numbers are
// read after the first comma of the line.
Loaded snapshot(bool asSaved) {
    Loaded l;
    l.name = sys->sysFile->name;
    l.map.assign(sys->mapText, strnlen(sys->mapText, 8));
    l.letters = optionLetters();
    l.codes.assign(options.codes, sizeof options.codes);
    l.plan = sys->sysFile->plan;
    for (int i = 0; i < sys->channelCount; ++i) {
        const ChannelRecord& r = sys->channels[i];
        if (asSaved && std::strncmp(r.freqText, "   ", 3) == 0) continue;
        Loaded::Channel c{r.freqText, r.lcn, r.altNumber, r.useCount};
        if (asSaved && !sys->hasAltNumbers) c.altNumber = -1;
        l.channels.push_back(c);
    }
    return l;
}

std::string fileText(const char* name) {
    std::string text;
    if (std::FILE* f = std::fopen(name, "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

bool anyCommaInFrequencies() {
    for (int i = 0; i < sys->channelCount; ++i)
        if (std::strchr(sys->channels[i].freqText, ',')) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzSetUp(argc, argv);
    static ComPort noPort(0);
    // Every serial model; HAMLIB opens a rig through a worker thread, which a
    // reader of files has no business starting.
    for (const ScannerModel* m = scannerModels(); m->name; ++m)
        if (std::strcmp(m->name, "HAMLIB") != 0)
            radios->push_back(m->create(&noPort, m->defaultBaud));
    now = 1000000000;
    sys = new TrunkSys(0x1234, nullptr, "E");
    sys->disableSaving();
    return 0;
}

// First byte: the scanner model; the rest is the system file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    sys->scanner = (*radios)[data[0] % radios->size()];
    std::remove("1234Sys.bak");
    writeInput(sys->sysFileName, data + 1, size - 1);
    writeInput(sys->groupFileName, reinterpret_cast<const std::uint8_t*>(kGroups),
               sizeof kGroups - 1);
    freshGroups();
    std::string stop;
    if (!fatalGuarded(readAndMap, nullptr, &stop)) {
        FUZZ_CHECK(stop == "PLAN= values are 8, 9, 0, and S");
        return 0;
    }
    check();
    const int loaded = sys->channelCount;
    const bool comparable = !anyCommaInFrequencies();
    const Loaded written = snapshot(true);
    FUZZ_CHECK(fatalGuarded(
        [](void*) {
            sys->sysFile->save(sys->sysFileName, sys->mapText, sys->hasAltNumbers, 1, nullptr);
        },
        nullptr));
    if (loaded == 0) {
        // Nothing to write: the file stays as it was, and no backup is made.
        FUZZ_CHECK(fileText(sys->sysFileName) == std::string(data + 1, data + size));
        FUZZ_CHECK(fileText("1234Sys.bak").empty());
        return 0;
    }
    // What the writer wrote must read back without a stop, as it was.
    FUZZ_CHECK(fatalGuarded(read, nullptr));
    check();
    FUZZ_CHECK(sys->channelCount <= loaded);
    if (comparable) FUZZ_CHECK(snapshot(false) == written);
    return 0;
}
