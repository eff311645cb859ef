#include "db/id_file.h"

#include <cerrno>
#include <cstring>

#include "platform/platform_messages.h"

namespace {

constexpr int kLineSize = 150;  // lines are read up to 149 characters

bool skipped(const char* line) {
    return !std::strchr(line, ',') || std::strncmp(line, "ID_hex", 6) == 0 ||
           std::strncmp(line, ";ID_hex", 7) == 0 || line[0] == ';' || line[0] == '#';
}

int commas(const char* line) {
    int n = 0;
    for (; *line; ++line) n += *line == ',';
    return n;
}

[[noreturn]] void stopWriting(SafeFile& out) {
    // The old file is still in place; only the half-written new one goes.
    const int error = errno;
    out.abandon();
    fatalStop("export desig, printf failed", fileProblem(out.name(), error));
}

}  // namespace

bool readIdEntry(std::FILE* f, IdEntry& entry, const char* kindName, const char* badFormat) {
    char line[kLineSize];
    while (std::fgets(line, sizeof line, f)) {
        if (skipped(line)) continue;
        unsigned id = 0;
        unsigned short color = 0, prio = 0;
        unsigned long long lastNoted = 0;  // 64 bits: times past 2038 read back whole
        unsigned long hits = 0;
        entry.title[0] = '\0';
        int fields = std::sscanf(line, "%x,%hu,%hu,\"%149[^\"]\",%llx,%lx", &id, &color, &prio,
                                 entry.title, &lastNoted, &hits);
        // A title whose closing quote is missing would take the line end with it
        // and break the file when it is written back. Cut there, a title of
        // nothing but the line end is no title: it would be written back as ""
        // and stop the next start.
        entry.title[std::strcspn(entry.title, "\r\n")] = '\0';
        if (fields < 4 || entry.title[0] == '\0') {
            char text[2 * kLineSize];
            std::snprintf(text, sizeof text, badFormat, kindName, line);
            fatalStop(text);
        }
        if (commas(line) < 9) hits = 0;
        entry.id = id;
        entry.color = static_cast<std::uint8_t>(color & 63);
        entry.prio = static_cast<std::uint8_t>(prio > 99 ? 99 : prio);
        entry.lastNoted = static_cast<Seconds>(lastNoted);
        entry.hits = static_cast<std::uint32_t>(hits);
        return true;
    }
    return false;
}

void stopOnDuplicate(const char* kindName, DesigId id) {
    char text[64];
    std::snprintf(text, sizeof text, "%s %04x is duplicated!", kindName, static_cast<unsigned>(id));
    fatalStop(text);
}

void writeIdHeader(std::FILE* f, SafeFile& out) {
    if (std::fputs(";ID_hex,COLOR_dec,PRIO_dec,TITLE_str,LASTNOTED_hex,HITS_hex,ID_dec,ID_str,"
                   "LASTNOTED_mm/dd/yyyy,LASTNOTED_hh:mm\n",
                   f) < 0)
        stopWriting(out);
}

void writeIdLine(std::FILE* f, SafeFile& out, const Designation& d) {
    // idText and lastNotedText use two different buffers, so both fit one call.
    const unsigned id = d.id;
    int n = std::fprintf(f, "%04x,%hu,%hu,\"%s\",%llx,%lx,%u,%s,%s", id,
                         static_cast<unsigned short>(d.color), static_cast<unsigned short>(d.prio),
                         d.title, static_cast<unsigned long long>(d.lastNoted),
                         static_cast<unsigned long>(d.hits), id, d.idText(),
                         d.lastNoted == 0 ? ",\n" : d.lastNotedText());
    if (n <= 0) stopWriting(out);
}

void commitIdFile(SafeFile& out) {
    // A save that fails has said why on the warning path.
    if (!out.commit()) fatalStop("export desig, printf failed", newestPlatformWarning());
}
