// A sink that keeps every event it is given, in order, with its kind's name.
#pragma once

#include <string>
#include <vector>

#include "output/event_bus.h"

struct EventRecorder : EventSink {
    EventRecorder() { eventBus().subscribe(this); }
    ~EventRecorder() override { eventBus().unsubscribe(this); }

    void callStart(const event::Header& h, const event::CallStart& e) override {
        kinds.push_back("call_start");
        headers.push_back(h);
        starts.push_back(e);
    }
    void callUpdate(const event::Header& h, const event::CallUpdate& e) override {
        kinds.push_back("call_update");
        headers.push_back(h);
        updates.push_back(e);
    }
    void callEnd(const event::Header& h, const event::CallEnd& e) override {
        kinds.push_back("call_end");
        headers.push_back(h);
        ends.push_back(e);
    }
    void affiliation(const event::Header&, const event::Affiliation& e) override {
        kinds.push_back("affiliation");
        affiliations.push_back(e);
    }
    void patch(const event::Header&, const event::Patch& e) override {
        kinds.push_back("patch");
        patches.push_back(e);
    }
    void site(const event::Header& h, const event::Site& e) override {
        kinds.push_back("site");
        headers.push_back(h);
        sites.push_back(e);
    }
    void controlChannel(const event::Header&, const event::ControlChannel& e) override {
        kinds.push_back("control_channel");
        controls.push_back(e);
    }
    void channelAdded(const event::Header&, const event::ChannelAdded& e) override {
        kinds.push_back("channel_added");
        added.push_back(e);
    }
    void follow(const event::Header&, const event::Follow& e) override {
        kinds.push_back("follow");
        follows.push_back(e);
    }

    void quality(const event::Header&, const event::Quality& e) override {
        kinds.push_back("quality");
        qualities.push_back(e);
    }
    void warning(const event::Header&, const event::Warning& e) override {
        kinds.push_back("warning");
        warnings.push_back(e);
    }
    void unitCommand(const event::Header&, const event::UnitCommand& e) override {
        kinds.push_back("unit");
        commands.push_back(e);
    }
    void adjacentSite(const event::Header&, const event::AdjacentSite& e) override {
        kinds.push_back("adjacent_site");
        neighbours.push_back(e);
    }

    std::vector<std::string> kinds;
    std::vector<event::Header> headers;
    std::vector<event::CallStart> starts;
    std::vector<event::CallUpdate> updates;
    std::vector<event::CallEnd> ends;
    std::vector<event::Affiliation> affiliations;
    std::vector<event::Patch> patches;
    std::vector<event::Site> sites;
    std::vector<event::ControlChannel> controls;
    std::vector<event::ChannelAdded> added;
    std::vector<event::Follow> follows;
    std::vector<event::Quality> qualities;
    std::vector<event::Warning> warnings;
    std::vector<event::UnitCommand> commands;
    std::vector<event::AdjacentSite> neighbours;
};
