#include "db/message_texts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "db/data_file.h"
#include "startup/fatal_stop.h"

MessageTextList::~MessageTextList() {
    while (head) {
        MessageText* next = head->next;
        std::free(head->text);
        delete head;
        head = next;
    }
    count = 0;
}

namespace {

// The type of a line's first character, or 0 when it is not a message line.
char lineType(char c) {
    if (c == 'M' || c == 'm') return 'M';
    if (c == 'S' || c == 's') return 'S';
    return 0;
}

}  // namespace

void MessageTextList::load(const char* fileName) {
    std::FILE* f = openDataFile(fileName);
    if (!f) return;
    char line[100];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strlen(line) < 5 || line[0] == ';' || line[0] == '#') continue;
        char type = lineType(line[0]);
        if (!type || line[1] != ',') continue;
        int number = 0;
        if (std::sscanf(line + 2, "%d", &number) != 1 || number < 1 || number > 16) continue;
        const char* comma = std::strchr(line + 2, ',');
        if (!comma) continue;

        MessageText* entry = new (std::nothrow) MessageText;
        if (!entry) fatalStop("could not get message buffer");
        entry->number = static_cast<std::uint16_t>(number);
        entry->type = type;
        entry->text = strdup(comma + 1);
        if (!entry->text) fatalStop("string for message text");
        entry->text[std::strcspn(entry->text, "\n")] = '\0';
        entry->text[std::strcspn(entry->text, "\r")] = '\0';
        entry->next = head;
        head = entry;
        ++count;
    }
    std::fclose(f);
}
