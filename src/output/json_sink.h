// An output that takes every event kind as its JSON line (json_events.h).
#pragma once

#include <string>

#include "output/events.h"
#include "output/json_events.h"

class JsonEventSink : public EventSink {
  public:
    void callStart(const event::Header& h, const event::CallStart& e) override { take(h, e); }
    void callUpdate(const event::Header& h, const event::CallUpdate& e) override { take(h, e); }
    void callEnd(const event::Header& h, const event::CallEnd& e) override { take(h, e); }
    void affiliation(const event::Header& h, const event::Affiliation& e) override { take(h, e); }
    void patch(const event::Header& h, const event::Patch& e) override { take(h, e); }
    void site(const event::Header& h, const event::Site& e) override { take(h, e); }
    void controlChannel(const event::Header& h, const event::ControlChannel& e) override {
        take(h, e);
    }
    void channelAdded(const event::Header& h, const event::ChannelAdded& e) override { take(h, e); }
    void follow(const event::Header& h, const event::Follow& e) override { take(h, e); }
    void quality(const event::Header& h, const event::Quality& e) override { take(h, e); }
    void warning(const event::Header& h, const event::Warning& e) override { take(h, e); }
    void unitCommand(const event::Header& h, const event::UnitCommand& e) override { take(h, e); }
    void adjacentSite(const event::Header& h, const event::AdjacentSite& e) override { take(h, e); }

  protected:
    // One event's line (without a line end) and its kind's name.
    virtual void line(const event::Header& h, const char* kind, std::string json) = 0;

  private:
    template <class E>
    void take(const event::Header& h, const E& e) {
        line(h, kindName(e), toJson(h, e));
    }
};
