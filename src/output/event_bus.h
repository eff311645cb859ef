// Hands the live model's events to every output that subscribed, on the main
// thread. With no subscriber a publisher pays one test (`wanted()`) and builds
// nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "output/events.h"

class EventBus {
  public:
    void subscribe(EventSink* sink);
    void unsubscribe(EventSink* sink);
    bool wanted() const { return !sinks_.empty(); }

    // Which system the events are about; the model sets it when the system changes.
    void setSystem(std::uint32_t system, std::uint32_t site, bool identified);
    // `flavour` must be of static storage (a literal).
    void setFlavour(const char* flavour);
    // The system file's name, for the head of every event.
    void setSystemName(std::string name) { context_.systemName = std::move(name); }
    // The header the next event gets: the time of the program's clock with
    // milliseconds, and the system.
    event::Header header() const;

    void publish(const event::CallStart& e);
    void publish(const event::CallUpdate& e);
    void publish(const event::CallEnd& e);
    void publish(const event::Affiliation& e);
    void publish(const event::Patch& e);
    void publish(const event::Site& e);
    void publish(const event::ControlChannel& e);
    void publish(const event::ChannelAdded& e);
    void publish(const event::Follow& e);
    void publish(const event::Quality& e);
    void publish(const event::Warning& e);
    void publish(const event::UnitCommand& e);
    void publish(const event::AdjacentSite& e);
    void publish(const event::Message& e);

    // The recorder names the recording of a call as the call ends, before any
    // sink hears of the end, so that every output can point at the file.
    using RecordingNamer = std::function<std::string(const event::Header&, const event::CallEnd&)>;
    void setRecordingNamer(RecordingNamer namer) { namer_ = std::move(namer); }
    // The web view tells where it serves a named recording (its URL), or "".
    using RecordingLinker = std::function<std::string(const std::string& path)>;
    void setRecordingLinker(RecordingLinker linker) { linker_ = std::move(linker); }

  private:
    template <class E, class Method>
    void fanOut(const E& e, Method method);

    std::vector<EventSink*> sinks_;
    RecordingNamer namer_;
    RecordingLinker linker_;
    event::Header context_{0, 0, 0, false, "standard", {}};
};

// The program's one bus.
EventBus& eventBus();
