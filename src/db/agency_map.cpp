// The agency-map operations of the group list, run once per agency after loading.
#include "db/desig_lists.h"

namespace {

struct AgencyPass {
    GroupList* list;
    int agency;
    std::uint16_t lowBitMask;
    char letter;
};

void applyScheme(GroupList* list, int agency, std::uint16_t lowBitMask, char letter) {
    AgencyPass pass{list, agency, lowBitMask, letter};
    list->forEach(
        [](Designation* group, void* c) {
            auto* p = static_cast<AgencyPass*>(c);
            // Agency schemes split 16-bit group numbers only.
            if (group->id > kMaxStandardId || static_cast<int>((group->id >> 13) & 7) != p->agency)
                return;
            if (group->id & p->lowBitMask) {
                // Not a group id under this scheme: the walk allows this removal.
                p->list->remove(group);
                delete group;
            } else {
                group->mapLetter = p->letter;
            }
        },
        &pass);
}

}  // namespace

void GroupList::applyAgencyLetter(int agency, char letter) {
    if (letter < 'A' || letter > 'N') return;
    applyScheme(this, agency, agencyScheme(letter).lowBitMask, letter);
}

void GroupList::applyAgencyPlain(int agency) {
    applyScheme(this, agency, 0x000F, '2');
}

bool GroupList::agencyPresent(int agency) {
    struct Search {
        std::uint16_t top;
        bool found;
    } search{static_cast<std::uint16_t>(agency << 13), false};
    forEach(
        [](Designation* group, void* c) {
            auto* s = static_cast<Search*>(c);
            if (group->id <= kMaxStandardId && (group->id & 0xE000) == s->top) s->found = true;
        },
        &search);
    return search.found;
}
