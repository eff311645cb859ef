#include "lists/network_lists.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_messages.h"

std::string networkPrefix(std::uint32_t system) {
    char prefix[12];
    std::snprintf(prefix, sizeof prefix, "%.4x-", static_cast<unsigned>(system & 0xFFFF));
    return prefix;
}

std::vector<std::string> siteListFiles(std::uint32_t system, const char* suffix) {
    const std::string prefix = networkPrefix(system);
    std::vector<std::pair<unsigned long, std::string>> found;
    DIR* dir = ::opendir(".");
    if (!dir) return {};
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0) continue;
        const char* digits = name + prefix.size();
        char* end = nullptr;
        if (*digits < '0' || *digits > '9') continue;
        const unsigned long site = std::strtoul(digits, &end, 10);
        if (std::strcmp(end, suffix) != 0) continue;
        found.emplace_back(site, name);
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(f.second);
    return names;
}

MergeNote mergeEntry(Designation& into, const IdEntry& from) {
    MergeNote note;
    const bool fromTitled = std::strcmp(from.title, "?") != 0;
    const bool intoTitled = std::strcmp(into.title, "?") != 0;
    const Seconds heard = std::max(into.lastNoted, from.lastNoted);
    const std::uint32_t hits = into.hits + from.hits;
    if (fromTitled && (!intoTitled || from.lastNoted > into.lastNoted)) {
        if (intoTitled && std::strncmp(into.title, from.title, sizeof into.title - 1) != 0) {
            note.conflict = true;
            note.left = into.title;
        }
        into.setAll(into.id, from.color, from.prio, from.title, heard, hits);
        note.kept = into.title;
        return note;
    }
    if (fromTitled && std::strncmp(into.title, from.title, sizeof into.title - 1) != 0) {
        note.conflict = true;
        note.kept = into.title;
        note.left = from.title;
    }
    into.lastNoted = heard;
    into.hits = hits;
    return note;
}

void warnOfMergeConflict(const std::string& file, const char* kindName, DesigId id,
                         const MergeNote& note) {
    platformWarning(file + ": " + kindName + " " + std::to_string(id) + " is titled \"" +
                    note.left + "\" at one site and \"" + note.kept + "\" at another; \"" +
                    note.kept +
                    "\" (heard more recently, or at the lower site) is kept for the network");
}
