// What an import does to a system's files: ids with their titles into an ID list,
// channels into the text of a system file. Pure of the command line, so tests can
// hold the lists and texts.
#pragma once

#include <string>
#include <vector>

#include "db/desig_lists.h"
#include "lists/list_formats.h"

struct IdChanges {
    int added = 0;                   // not in the list before
    int titled = 0;                  // in it untitled ("?")
    int retitled = 0;                // titled otherwise; --overwrite
    int kept = 0;                    // titled otherwise and kept
    int same = 0;                    // as the list had it
    std::vector<std::string> lines;  // one per change, for --dry-run
};

// An id already titled is kept unless `overwrite`; a priority given replaces the
// list's where the title is taken.
IdChanges applyIds(DesigList& list, const std::vector<ListedId>& ids, bool overwrite,
                   bool decimalIds);

struct ChannelChanges {
    int added = 0, filled = 0, changed = 0, kept = 0, same = 0;
    std::vector<std::string> lines;
    std::string text;  // the system file after the import
};

// A system file's text with the channels put in: an LCN the file has keeps its
// frequency unless `overwrite` (or it has none yet), its marks, alternate number and
// use count; a control channel gets the 'c' mark, an imported channel that has no
// mark 'l' (listed) so that the program's saves keep it before it is heard.
ChannelChanges applyChannels(const std::string& systemFile,
                             const std::vector<ListedChannel>& channels, bool overwrite);
