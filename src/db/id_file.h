// Reader and writer of the ID files shared by the radio, group and patch lists.
#pragma once

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "db/data_file.h"
#include "db/desig_map.h"
#include "db/designation.h"
#include "db/safe_file.h"
#include "startup/fatal_stop.h"

// The first six fields of one line of an ID file; the rest is for people.
struct IdEntry {
    DesigId id = 0;
    std::uint8_t color = 0;
    std::uint8_t prio = 0;
    char title[150] = {};
    Seconds lastNoted = 0;
    std::uint32_t hits = 0;
};

// Reads lines until one holds an entry; false at the end of the file. A line that
// cannot be parsed stops the program with badFormat ("%s" kind name, "%s" line).
bool readIdEntry(std::FILE* f, IdEntry& entry, const char* kindName, const char* badFormat);

void writeIdHeader(std::FILE* f, SafeFile& out);
void writeIdLine(std::FILE* f, SafeFile& out, const Designation& d);
// Flushes the new file into place, or stops the program with the old one kept.
void commitIdFile(SafeFile& out);
[[noreturn]] void stopOnDuplicate(const char* kindName, DesigId id);

template <typename T>
bool holdsAny(const DesigMap<T>& map) {
    return map.count != 0;
}

template <typename T>
void loadIdFile(DesigMap<T>& map, const char* fileName, const char* kindName, const char* badFormat,
                char kind) {
    std::FILE* f = fileName ? openDataFile(fileName) : nullptr;
    if (!f) return;
    IdEntry e;
    while (readIdEntry(f, e, kindName, badFormat)) {
        // Owned here until inserted, so that a stop that does not end the process
        // (the fuzz targets) leaves nothing behind.
        std::unique_ptr<T> element(new (std::nothrow) T);
        if (!element) fatalStop("error allocating designations!");
        element->setAll(e.id, e.color, e.prio, e.title, e.lastNoted, e.hits);
        if (map.find(e.id)) stopOnDuplicate(kindName, e.id);
        element->kind = kind;
        map.insert(element.release());
    }
    std::fclose(f);
}

template <typename T>
void saveIdFile(DesigMap<T>& map, const char* fileName, const char* openFailText) {
    if (!holdsAny(map)) return;  // an empty list leaves the file and its backup alone
    SafeFile out;
    std::FILE* f = out.open(fileName);
    if (!f) fatalStop(openFailText, fileProblem(fileName, errno));
    writeIdHeader(f, out);
    struct Context {
        std::FILE* f;
        SafeFile* out;
    } context{f, &out};
    map.forEach(
        [](T* d, void* c) {
            auto* ctx = static_cast<Context*>(c);
            writeIdLine(ctx->f, *ctx->out, *d);
        },
        &context);
    commitIdFile(out);
}
