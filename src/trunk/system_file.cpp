#include "trunk/system_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "db/data_file.h"
#include "db/desig_lists.h"
#include "db/option_line.h"
#include "db/safe_file.h"
#include "platform/platform_messages.h"
#include "scanner/scanner.h"
#include "startup/fatal_stop.h"
#include "startup/settings.h"
#include "trunk/model_view.h"
#include "trunk/trunk_sys.h"

namespace {

constexpr int kTableSize = 29;
constexpr int kMaxChannels = 28;

void cutLineEnd(char* line) {
    line[std::strcspn(line, "\n")] = '\0';
    line[std::strcspn(line, "\r")] = '\0';
}

bool startsWith(const char* line, const char* key) {
    return std::strncmp(line, key, std::strlen(key)) == 0;
}

bool isLowerLetter(char c) {
    return c >= 'a' && c <= 'z';
}

}  // namespace

SystemFile::SystemFile() = default;

SystemFile::~SystemFile() {
    delete[] channels;
    channels = nullptr;
    std::free(name);
    name = nullptr;
    modelView().channelRowsCleared();
}

void TrunkSys::readSystemFile() {
    // Owned here until it is complete, so that a stop on a bad line that does not
    // end the process (the fuzz targets) leaves nothing behind.
    std::unique_ptr<SystemFile> file(new (std::nothrow) SystemFile);
    if (!file) fatalStop("cannot alloc list objects");
    options.resetOptions();
    // Extended Addressing talkgroups and units are known by their decimal numbers.
    if (extendedAddressing) options.codes['f' - 'a'] = 'u';
    file->channels = new (std::nothrow) ChannelRecord[kTableSize];
    if (!file->channels) fatalStop("Can't allocate block of frequencies!");
    channelCount = 0;
    file->channelCountRef = &channelCount;

    if (std::FILE* f = openDataFile(sysFileName)) {
        char line[500];
        if (std::fgets(line, sizeof line, f)) {
            cutLineEnd(line);
            if (*line) file->name = strdup(line);
            while (std::fgets(line, sizeof line, f)) {
                if (startsWith(line, "MAP=")) {
                    // Up to eight letters; the line end is not one of them.
                    const char* value = line + 4;
                    int n = 0;
                    while (n < 8 && value[n] && value[n] != '\n' && value[n] != '\r') {
                        mapText[n] = value[n];
                        ++n;
                    }
                    for (; n < 8; ++n) mapText[n] = '\0';
                    mapText[8] = '\0';
                } else if (startsWith(line, "PLAN=")) {
                    char c = line[5] == 's' ? 'S' : line[5];
                    if (c != '8' && c != '9' && c != '0' && c != 'S')
                        fatalStop("PLAN= values are 8, 9, 0, and S");
                    file->plan = c;
                } else if (startsWith(line, "OPTIONS=")) {
                    modelView().optionLettersRead(line + 8);
                } else if (startsWith(line, "DISPOSITION=")) {
                    for (const char* p = line + 12; isLowerLetter(p[0]) && isLowerLetter(p[1]);
                         p += 2)
                        options.codes[p[0] - 'a'] = p[1];
                } else if (const char* comma = std::strchr(line, ',')) {
                    std::uint16_t lcn = 0;
                    std::uint16_t alt = 0xFFFF;
                    unsigned long uses = 0;
                    if (std::sscanf(comma + 1, "%4hx,%4hx,%lx", &lcn, &alt, &uses) < 1) continue;
                    if (channelCount >= kMaxChannels) {
                        modelView().systemFileTooLong();
                        break;
                    }
                    // Marks and frequency text are taken by position, blanks past the end.
                    cutLineEnd(line);
                    char fixed[12];
                    std::snprintf(fixed, sizeof fixed, "%-11.11s", line);
                    char freq[9];
                    std::memcpy(freq, fixed + 3, 8);
                    freq[8] = '\0';
                    ChannelRecord& r = file->channels[channelCount];
                    r.initChannel(channelCount, lcn, static_cast<std::int16_t>(alt), freq,
                                  planLetter);
                    std::memcpy(r.freqText, fixed, 3);
                    r.drawChannel();
                    r.useCount = static_cast<std::uint32_t>(uses);
                    ++channelCount;
                }
            }
        }
        std::fclose(f);
    }

    if (!file->name || !*file->name) {
        std::free(file->name);
        file->name = strdup("UnNamed System");
        if (!file->name) fatalStop("cannot alloc list objects");
        if (file->plan == '-') file->plan = '8';
    }
    options.formatOptionLine();
    sysFile = file.release();
    channels = sysFile->channels;
    if (sysFile->plan == '-')
        sysFile->plan = planLetter;
    else
        planLetter = sysFile->plan;
    for (int i = 0; i < channelCount; ++i) {
        ChannelRecord& r = channels[i];
        if (r.altNumber != 0 && r.altNumber != -1) hasAltNumbers = 1;
        if (scanner) scanner->buildTuneCommand(r);
    }
    modelView().logFitsChannels(detailLog, channelCount);
}

void SystemFile::save(const char* fileName, const char* mapText, int writeAltNumbers,
                      int writeChannels, const char* nameOverride) {
    if (!channelCountRef || *channelCountRef <= 0) return;

    // Written beside the old file and renamed into place, the old one kept as .bak.
    SafeFile out;
    std::FILE* f = out.open(fileName);
    if (!f) fatalStop("could not open sys.txt file for write", fileProblem(fileName, errno));
    bool ok = std::fprintf(f, "%s\n", nameOverride ? nameOverride : (name ? name : "")) > 0;
    if (mapText) ok = ok && std::fprintf(f, "MAP=%.8s\n", mapText) > 0;
    ok = ok && std::fprintf(f, "OPTIONS=%s\n", modelView().optionLetters()) > 0;
    if (plan != '-') ok = ok && std::fprintf(f, "PLAN=%c\n", plan) > 0;
    bool pairs = false;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        char code = options.optionCode(letter);
        if (code == 'i') continue;
        if (!pairs) ok = ok && std::fputs("DISPOSITION=", f) >= 0;
        pairs = true;
        ok = ok && std::fprintf(f, "%c%c", letter, code) > 0;
    }
    if (pairs) ok = ok && std::fputc('\n', f) != EOF;
    if (writeChannels) {
        for (int i = 0; ok && i < *channelCountRef; ++i) {
            const ChannelRecord& r = channels[i];
            if (r.freqText[0] == ' ' && r.freqText[1] == ' ' && r.freqText[2] == ' ') continue;
            unsigned short alt = writeAltNumbers ? static_cast<std::uint16_t>(r.altNumber) : 0xFFFF;
            ok = std::fprintf(f, "%s,%hx,%hx,%lx\n", r.freqText, r.lcn, alt,
                              static_cast<unsigned long>(r.useCount)) > 0;
        }
    }
    if (!ok) {
        const int error = errno;
        out.abandon();
        fatalStop("could not open sys.txt file for write", fileProblem(fileName, error));
    }
    // A save that fails has said why on the warning path.
    if (!out.commit()) fatalStop("could not open sys.txt file for write", newestPlatformWarning());
}

void TrunkSys::applyAgencyMap() {
    for (int a = 0; a < 8; ++a) {
        char c = mapText[a];
        if (c == '2')
            groups->applyAgencyPlain(a);
        else if (c >= 'A' && c <= 'M')
            groups->applyAgencyLetter(a, c);
        else if (c >= 'a' && c <= 'm')
            groups->applyAgencyLetter(a, static_cast<char>(std::toupper(c)));
        if (mapText[a] == '?' && planLetter != '8' && planLetter != 'S') {
            mapText[a] = '2';
            groups->applyAgencyPlain(a);
        }
        agencyPresentFlags[a] = groups->agencyPresent(a) ? 'y' : 'n';
    }
}
