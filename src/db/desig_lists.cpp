#include "db/desig_lists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "db/id_file.h"

namespace {

constexpr const char* kBadEntry = "bad %s designation entry.\n%s\n";
constexpr const char* kBadPatchEntry = "bad %s designation entry\n%s";

char* copyName(const char* fileName) {
    return fileName ? strdup(fileName) : nullptr;
}

void openFailText(char* text, std::size_t size, const char* fileName) {
    std::snprintf(text, size, "open of %s for write failed", fileName);
}

template <typename T>
void destroyAll(DesigMap<T>& map) {
    map.forEach(
        [](T* element, void* m) {
            static_cast<DesigMap<T>*>(m)->remove(element);
            delete element;
        },
        &map);
}

}  // namespace

// Radio list.

DesigList::DesigList(const char* name, NoLoad) : fileName(copyName(name)) {}

DesigList::DesigList(const char* name) : DesigList(name, NoLoad{}) {
    load("Radio");
}

DesigList::~DesigList() {
    destroyAll(*this);
    std::free(fileName);
}

void DesigList::load(const char* kindName) {
    char kind = std::strcmp(kindName, "Group") == 0 ? 'G' : 'I';
    loadIdFile(*this, fileName, kindName, kBadEntry, kind);
}

void DesigList::save(const char* name) {
    char text[300];
    openFailText(text, sizeof text, name);
    saveIdFile(*this, name, text);
}

Designation* DesigList::findOrCreate(DesigId id, int findOnly) {
    Designation* d = find(id);
    if (d || findOnly) return d;
    d = new (std::nothrow) Designation;
    if (!d) fatalStop("error allocating blank designation!");
    d->id = id;
    insert(d);
    return d;
}

// Group list.

GroupList::GroupList(const char* name) : DesigList(name, NoLoad{}) {
    load("Group");
}

GroupList::~GroupList() = default;

void GroupList::save(const char* name) {
    saveIdFile(*this, name, "open of group file for write failed!");
}

Designation* GroupList::findOrCreate(DesigId id, int findOnly) {
    Designation* d = DesigList::findOrCreate(id, findOnly);
    if (d) d->kind = 'G';
    return d;
}

// Patch list.

PatchList::PatchList(const char* name) : fileName(copyName(name)) {
    loadIdFile(*this, fileName, "Patch", kBadPatchEntry, 'P');
}

PatchList::~PatchList() {
    destroyAll(*this);
    std::free(fileName);
}

void PatchList::save(const char* name) {
    char text[300];
    openFailText(text, sizeof text, name);
    saveIdFile(*this, name, text);
}

patchedGroups* PatchList::findOrCreate(PatchId id, int findOnly) {
    patchedGroups* p = find(id);
    if (p || findOnly) return p;
    p = new (std::nothrow) patchedGroups(id);
    if (!p) fatalStop("error allocating blank designation!");
    insert(p);
    return p;
}
