// The three ID lists (radios, groups, patches), the patch designation and the
// ID file reader and writer.
#pragma once

#include "db/desig_map.h"
#include "db/designation.h"

class DesigList : public DesigMap<Designation> {
  public:
    explicit DesigList(const char* fileName);  // loads the file; missing file = empty list
    ~DesigList() override;                     // destroys every element
    virtual void save(const char* fileName);
    virtual Designation* findOrCreate(DesigId id, int findOnly);

    char* fileName = nullptr;

  protected:
    struct NoLoad {};
    DesigList(const char* fileName, NoLoad);
    void load(const char* kindName);
};

class GroupList : public DesigList {
  public:
    explicit GroupList(const char* fileName);
    ~GroupList() override;
    void save(const char* fileName) override;
    Designation* findOrCreate(DesigId id, int findOnly) override;

    void applyAgencyLetter(int agency, char letter);
    void applyAgencyPlain(int agency);
    bool agencyPresent(int agency);
};

class patchedGroups : public Designation {
  public:
    patchedGroups();
    explicit patchedGroups(PatchId id);
    patchedGroups(PatchId id, Designation* firstMember);
    virtual ~patchedGroups();

    void addMember(Designation* group);
    void removeMember(Designation* group);
    void deriveFrom(Designation* group);

    DesigMap<Designation> members;  // does not own the groups
};

class PatchList : public DesigMap<patchedGroups> {
  public:
    explicit PatchList(const char* fileName);
    ~PatchList() override;
    void save(const char* fileName);
    patchedGroups* findOrCreate(PatchId id, int findOnly);

    char* fileName = nullptr;
};

// Agency-fleet-subfleet row of an agency letter 'A'..'N' (mask/shift pairs).
struct AgencyScheme {
    std::uint16_t agencyMask, agencyShift, fleetMask, fleetShift, subfleetMask, subfleetShift;
    std::uint16_t lowBitMask;
};
const AgencyScheme& agencyScheme(char upperLetter);

// Rename the old file to its ".bak" name before a rewrite.
void backupFile(const char* fileName);
