// One name list for an Extended Addressing network: its talkgroups, units and
// patches are kept in files named after the network alone ("7eeb-Grp.txt") and
// shared by all its sites, while each site keeps its own system file and page log
// ("7eeb-243Sys.txt"). A name no standard system can have: a standard system
// numbered 7eeb keeps "7eebGrp.txt".
//
// The previous version kept a list per site ("7eeb-243Grp.txt"). While a network
// has no list of its own yet, every such file of the network in the folder is read
// into it, lowest site first: an id missing from the list is taken as it is; an
// untitled ("?") one takes the title; of two titles the one heard more recently
// wins (on a tie the lower site's), with a warning naming the file and the title
// left out. Hits add up, the latest time heard is kept. The per-site files are left
// as they were.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/id_file.h"

// "7eeb-": the prefix of a network's list files.
std::string networkPrefix(std::uint32_t system);

// The per-site files of the network holding `suffix` ("Grp.txt"), lowest site first.
std::vector<std::string> siteListFiles(std::uint32_t system, const char* suffix);

// What merging one entry into a list did, for the warning.
struct MergeNote {
    bool conflict = false;
    std::string kept, left;
};

// Merges an entry read from a site's file into the list's own.
MergeNote mergeEntry(Designation& into, const IdEntry& from);

// Reads every per-site file of the network for `suffix` into the list, when the
// network's own file (`networkFile`) does not exist yet.
template <typename List>
void mergeSiteLists(List& list, std::uint32_t system, const char* networkFile, const char* suffix,
                    const char* kindName, const char* badFormat);

void warnOfMergeConflict(const std::string& file, const char* kindName, DesigId id,
                         const MergeNote& note);

template <typename List>
void mergeSiteLists(List& list, std::uint32_t system, const char* networkFile, const char* suffix,
                    const char* kindName, const char* badFormat) {
    if (std::FILE* own = std::fopen(networkFile, "r")) {
        std::fclose(own);
        return;
    }
    for (const std::string& name : siteListFiles(system, suffix)) {
        std::FILE* f = std::fopen(name.c_str(), "r");
        if (!f) continue;
        IdEntry e;
        while (readIdEntry(f, e, kindName, badFormat)) {
            auto* d = list.find(e.id);
            if (!d) {
                d = list.findOrCreate(e.id, 0);
                d->setAll(e.id, e.color, e.prio, e.title, e.lastNoted, e.hits);
                continue;
            }
            const MergeNote note = mergeEntry(*d, e);
            if (note.conflict) warnOfMergeConflict(name, kindName, e.id, note);
        }
        std::fclose(f);
    }
}
