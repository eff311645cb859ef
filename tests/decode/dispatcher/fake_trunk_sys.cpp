/*
 * Implements TrunkSys with methods that carry out no tracking and instead append a line of text to
 * the global recordedCalls. A test sets patchIds, nextSystem and onPeriodicService beforehand to
 * steer the few methods that answer or react, then reads the texts back in call order. These
 * globals outlive a test, so each has to be reset by whoever set it.
 */
#include "fake_trunk_sys.h"

#include <cstdarg>
#include <cstdio>

std::vector<RecordedCall> recordedCalls;
std::set<std::uint16_t> patchIds;
TrunkSys* nextSystem = nullptr;
std::function<void()> onPeriodicService;
TrunkSys* trunkSys = nullptr;

namespace {

int patchEntry;  // findPatch only has to find something

// The attribute lets the compiler check each format against its arguments. Text beyond 127
// characters is cut off, not overrun.
__attribute__((format(printf, 2, 3))) void record(const TrunkSys* on, const char* format, ...) {
    char text[128];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    recordedCalls.push_back({on, text});
}

}  // namespace

std::vector<std::string> callTexts() {
    std::vector<std::string> texts;
    for (const RecordedCall& c : recordedCalls) texts.push_back(c.text);
    return texts;
}

// Empties the log only; patchIds, nextSystem and onPeriodicService keep their values.
void clearCalls() {
    recordedCalls.clear();
}

TrunkSys::TrunkSys(std::uint16_t id, Scanner* s, const char*) {
    systemId = id;
    scanner = s;
}
TrunkSys::~TrunkSys() = default;

void TrunkSys::periodicService() {
    record(this, "periodicService");
    // Runs after recording, so calls made by the hook appear later in the log than the service
    // itself.
    if (onPeriodicService) onPeriodicService();
}
void TrunkSys::noteControlChannel(std::uint16_t lcn) {
    record(this, "noteControlChannel(%u)", lcn);
}
void TrunkSys::individualCall(std::uint16_t lcn, RadioId idA, RadioId idB, int f1, int f2, int f3) {
    record(this, "individualCall(%u,0x%X,0x%X,%d,%d,%d)", lcn, idA, idB, f1, f2, f3);
}
void TrunkSys::individualCallUpdate(std::uint16_t lcn, RadioId id, int f1, int f2, int f3) {
    record(this, "individualCallUpdate(%u,0x%X,%d,%d,%d)", lcn, id, f1, f2, f3);
}
void TrunkSys::groupCall(std::uint16_t lcn, GroupId group, RadioId caller, std::uint16_t callType) {
    record(this, "groupCall(%u,0x%X,0x%X,0x%X)", lcn, group, caller, callType);
}
void TrunkSys::groupCallUpdate(std::uint16_t lcn, GroupId group, std::uint16_t callType) {
    record(this, "groupCallUpdate(%u,0x%X,0x%X)", lcn, group, callType);
}
void TrunkSys::addToPatch(PatchId patch, GroupId group, char letter, int msel) {
    record(this, "addToPatch(0x%X,0x%X,%c,%d)", patch, group, letter, msel);
}
patchedGroups* TrunkSys::findPatch(PatchId id) {
    record(this, "findPatch(0x%X)", id);
    // The pointer only says found or not found. It really points at an int and must not be
    // dereferenced as a patchedGroups.
    return patchIds.count(id) ? reinterpret_cast<patchedGroups*>(&patchEntry) : nullptr;
}
void TrunkSys::noteAffiliation(RadioId radio, GroupId group) {
    record(this, "noteAffiliation(0x%X,0x%X)", radio, group);
}

void noteSystemId(std::uint16_t siteId) {
    record(nullptr, "noteSystemId(%u)", siteId);
    // Works once per setting: the switch clears nextSystem, so a later call leaves trunkSys alone.
    if (nextSystem) {
        trunkSys = nextSystem;
        nextSystem = nullptr;
    }
}
