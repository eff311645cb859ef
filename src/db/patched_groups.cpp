#include <cstring>

#include "db/desig_lists.h"

patchedGroups::patchedGroups() : patchedGroups(0) {}

patchedGroups::patchedGroups(PatchId patchId) {
    id = patchId;
    kind = 'P';
    mapLetter = '0';
}

patchedGroups::patchedGroups(PatchId patchId, Designation* firstMember) {
    id = patchId;
    mapLetter = '0';
    // Derived while kind is still 'I', so the room left for the title is that of
    // the bare id text.
    if (firstMember) deriveFrom(firstMember);
    kind = 'P';
    members.insert(firstMember);
}

patchedGroups::~patchedGroups() = default;  // members does not own the groups

void patchedGroups::addMember(Designation* group) {
    if (group && group->prio < prio && std::strstr(title, " etc")) deriveFrom(group);
    members.insert(group);
}

void patchedGroups::removeMember(Designation* group) {
    members.remove(group);
}

void patchedGroups::deriveFrom(Designation* group) {
    // The id text and the title share 25 columns on a channel line.
    int idLength = static_cast<int>(std::strlen(idText()));
    int room = 25 - (idLength + 4);
    if (room < 0) room = 0;
    std::size_t length = std::strlen(group->title);
    if (length > static_cast<std::size_t>(room)) length = static_cast<std::size_t>(room);
    std::memcpy(title, group->title, length);
    std::memcpy(title + length, " etc", 5);
    color = group->color;
    prio = group->prio;
}
