// A fact sink that writes down, as text, every fact it is given.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "decode/trunk_facts.h"

class RecordingSink : public TrunkFactSink {
  public:
    void serviceDue() override {
        facts.push_back("serviceDue");
        if (onServiceDue) onServiceDue();
    }
    void groupGrant(const GroupGrant& f) override {
        add("groupGrant(%u,0x%X,0x%X,d%d,e%d)", f.lcn, f.group, f.caller, f.digital, f.emergency);
    }
    void groupUpdate(const GroupUpdate& f) override {
        add("groupUpdate(%u,0x%X,d%d,e%d)", f.lcn, f.group, f.digital, f.emergency);
    }
    void individualGrant(const IndividualGrant& f) override {
        add("individualGrant(%u,0x%X,0x%X,d%d)", f.lcn, f.idA, f.idB, f.digital);
    }
    void individualUpdate(const IndividualUpdate& f) override {
        add("individualUpdate(%u,0x%X,d%d,F%d)", f.lcn, f.radio, f.digital, f.flagF);
    }
    void patchJoin(const PatchJoin& f) override {
        add("patchJoin(0x%X,0x%X,m%d)", f.patch, f.group, f.msel);
    }
    void affiliation(const Affiliation& f) override {
        add("affiliation(0x%X,0x%X)", f.radio, f.group);
    }
    void siteId(const SiteId& f) override {
        ++siteFacts;
        add("siteId(%u)", f.site);
    }
    void controlChannel(const ControlChannel& f) override { add("controlChannel(%u)", f.lcn); }
    void singleChannelSite() override { facts.push_back("singleChannelSite"); }
    void networkedSite() override { facts.push_back("networkedSite"); }
    void systemInfo(const SystemInfo& f) override {
        add("systemInfo(0x%X,%u,k%d)", f.systemId, f.lcn, f.keyed);
    }
    void eaSite(const EaSite& f) override {
        ++siteFacts;
        add("eaSite(%u,0x%X,k%d)", f.site, f.flags, f.keyed);
    }
    // As the live model: awaiting its system until `identifyAfter` site facts
    // have come (0: never awaiting).
    bool awaitingSystem() const override { return siteFacts < identifyAfter; }
    void adjacentSite(const AdjacentSite& f) override {
        add("adjacentSite(%u,%u,%u)", f.site, f.lcn, f.index);
    }
    void patchDelete(const PatchDelete& f) override { add("patchDelete(%u)", f.patch); }
    void unitStatus(const UnitStatus& f) override { add("unitStatus(%u,%u)", f.radio, f.status); }
    void unitEnable(const UnitEnable& f) override {
        add("unitEnable(%u,%u)", f.radio, f.qualifier);
    }

    // The facts other than the service ticks, in order.
    std::vector<std::string> events() const {
        // Builds a filtered copy; facts keeps the ticks for tests that check them.
        std::vector<std::string> out;
        for (const std::string& f : facts)
            if (f != "serviceDue") out.push_back(f);
        return out;
    }

    std::vector<std::string> facts;
    std::function<void()> onServiceDue;  // runs inside every serviceDue
    int identifyAfter = 0;
    int siteFacts = 0;

  private:
    // Every argument is cast to unsigned, so bools and narrow integers reach the variadic snprintf
    // as one known type. The flags are small enough to print the same under %d. Values wider than
    // unsigned would lose their high bits, and text is cut at 127 characters.
    template <typename... Args>
    void add(const char* format, Args... args) {
        char text[128];
        std::snprintf(text, sizeof text, format, static_cast<unsigned>(args)...);
        facts.push_back(text);
    }
};
