// The lists listeners already have, read into ids with titles and channels with
// frequencies: Radio Reference's CSV exports, trunk-recorder's talkgroup and
// unit-tag files, dsd-fme's and dsd-neo's group lists and channel maps. Each row
// that cannot be taken is kept with its line number and why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/ids.h"

// Which numbering the ids are checked against.
enum class IdFlavour { standard, extended };
enum class IdKind { talkgroups, units };

struct ListedId {
    int line = 0;
    DesigId id = 0;
    std::string title;  // PC character set, at most 25 characters
    int prio = 0;       // 0: none given (the program's own default)
};

struct ListedChannel {
    int line = 0;
    int lcn = 0;
    std::string frequency;  // "851.0125"
    bool control = false;
};

struct RefusedRow {
    int line = 0;
    std::string why;
};

struct ListRead {
    std::string format;    // what the file was read as
    std::string idForms;   // "Decimal 40, AFS 2": the id columns used, with their counts
    std::string encoding;  // "UTF-8" or "Latin-1"
    std::vector<ListedId> ids;
    std::vector<ListedChannel> channels;
    std::vector<RefusedRow> refused;
    int titlesCut = 0;
    int notHeardable = 0;      // encrypted, digital or blocked: priority 99
    std::string refusedWhole;  // set when the file as a whole cannot be read
};

constexpr std::size_t kTitleLength = 25;

ListRead readIdList(std::string_view bytes, IdKind kind, IdFlavour flavour);
// `site` picks the row of a sites list (Radio Reference's); -1 for a standard system.
ListRead readChannelList(std::string_view bytes, int site);

// The range of ids of a kind in a flavour, and its words for messages.
DesigId lowestId(IdKind kind, IdFlavour flavour);
DesigId highestId(IdKind kind, IdFlavour flavour);
