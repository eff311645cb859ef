#include "lists/list_apply.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

std::string idText(DesigId id, bool decimal) {
    char text[24];
    std::snprintf(text, sizeof text, decimal ? "%u" : "%04x", static_cast<unsigned>(id));
    return text;
}

std::string quoted(const char* title) {
    return std::string("\"") + title + "\"";
}

bool startsWith(const std::string& line, const char* key) {
    return line.compare(0, std::strlen(key), key) == 0;
}

// A channel line as the system file reader takes it: marks and frequency text by
// position (the first 11 characters), then ",lcn,alt,uses" after the first comma.
struct ChannelLine {
    std::string marks, frequency, tail;
    int lcn = -1;
};

bool readChannelLine(const std::string& line, ChannelLine& out) {
    if (startsWith(line, "MAP=") || startsWith(line, "PLAN=") || startsWith(line, "OPTIONS=") ||
        startsWith(line, "DISPOSITION="))
        return false;
    const std::string::size_type comma = line.find(',');
    if (comma == std::string::npos) return false;
    unsigned short lcn = 0;
    if (std::sscanf(line.c_str() + comma + 1, "%4hx", &lcn) < 1) return false;
    std::string fixed = line.substr(0, comma);
    fixed.resize(11, ' ');
    out.marks = fixed.substr(0, 3);
    out.frequency = fixed.substr(3, 8);
    out.lcn = lcn;
    out.tail = line.substr(comma);
    return true;
}

// Frequency text that is a frequency (not the plan's "0x003" placeholder).
bool holdsFrequency(const std::string& text) {
    bool digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != '.' && c != ' ')
            return false;
    }
    return digit;
}

}  // namespace

IdChanges applyIds(DesigList& list, const std::vector<ListedId>& ids, bool overwrite,
                   bool decimalIds) {
    IdChanges c;
    for (const ListedId& l : ids) {
        const std::string where =
            "line " + std::to_string(l.line) + ": " + idText(l.id, decimalIds);
        Designation* d = list.find(l.id);
        if (!d) {
            d = list.findOrCreate(l.id, 0);
            // Never heard: no time and no hits until it is.
            d->setAll(l.id, 7, static_cast<std::uint8_t>(l.prio), l.title.c_str(), 0, 0);
            ++c.added;
            c.lines.push_back(where + " added as " + quoted(d->title));
            continue;
        }
        const bool untitled = std::strcmp(d->title, "?") == 0;
        if (std::strcmp(d->title, l.title.c_str()) == 0 && (l.prio == 0 || d->prio == l.prio)) {
            ++c.same;
            continue;
        }
        if (!untitled && !overwrite) {
            ++c.kept;
            c.lines.push_back(where + " keeps " + quoted(d->title) + " (not " +
                              quoted(l.title.c_str()) + "; --overwrite replaces it)");
            continue;
        }
        const std::string before = d->title;
        d->setAll(d->id, d->color, l.prio ? static_cast<std::uint8_t>(l.prio) : d->prio,
                  l.title.c_str(), d->lastNoted, d->hits);
        if (untitled) {
            ++c.titled;
            c.lines.push_back(where + " titled " + quoted(d->title));
        } else {
            ++c.retitled;
            c.lines.push_back(where + " retitled " + quoted(d->title) + " (was " +
                              quoted(before.c_str()) + ")");
        }
    }
    return c;
}

ChannelChanges applyChannels(const std::string& systemFile,
                             const std::vector<ListedChannel>& channels, bool overwrite) {
    ChannelChanges c;
    std::vector<std::string> lines;
    std::istringstream in(systemFile);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (lines.empty()) lines.push_back("");  // no name yet: the program gives its default
    for (const ListedChannel& ch : channels) {
        const std::string where =
            "LCN " + std::to_string(ch.lcn) + " (line " + std::to_string(ch.line) + ")";
        bool found = false;
        for (std::size_t i = 1; i < lines.size() && !found; ++i) {
            ChannelLine old;
            if (!readChannelLine(lines[i], old) || old.lcn != ch.lcn) continue;
            found = true;
            std::string marks = old.marks, frequency = old.frequency;
            if (holdsFrequency(old.frequency) && old.frequency != ch.frequency) {
                if (!overwrite) {
                    ++c.kept;
                    c.lines.push_back(where + " keeps " + old.frequency + " (not " + ch.frequency +
                                      "; --overwrite replaces it)");
                } else {
                    ++c.changed;
                    c.lines.push_back(where + " " + ch.frequency + " (was " + old.frequency + ")");
                    frequency = ch.frequency;
                }
            } else if (!holdsFrequency(old.frequency)) {
                ++c.filled;
                c.lines.push_back(where + " given " + ch.frequency);
                frequency = ch.frequency;
            } else {
                ++c.same;
            }
            if (ch.control) marks[0] = 'c';
            if (marks == "   ") marks[0] = 'l';
            lines[i] = marks + frequency + old.tail;
        }
        if (found) continue;
        int inFile = 0;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            ChannelLine any;
            inFile += readChannelLine(lines[i], any);
        }
        if (inFile >= 28) {
            ++c.kept;
            c.lines.push_back(where + " not added: the system file holds 28 channels already");
            continue;
        }
        char line[64];
        std::snprintf(line, sizeof line, "%c  %s,%x,ffff,0", ch.control ? 'c' : 'l',
                      ch.frequency.c_str(), static_cast<unsigned>(ch.lcn));
        lines.push_back(line);
        ++c.added;
        c.lines.push_back(where + " added: " + ch.frequency +
                          (ch.control ? " (control channel)" : ""));
    }
    for (const std::string& l : lines) c.text += l + "\n";
    return c;
}
