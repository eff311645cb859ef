// Each event as one line of JSON: "v" (the schema version), "kind", "time" (UTC,
// ISO 8601 with milliseconds), "system", "site" and "flavour", then the fields of
// its kind. The JSON file, MQTT and the call log's neighbours all read these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/events.h"

constexpr int kEventSchemaVersion = 2;

// "2026-12-22T08:00:01.250Z".
std::string isoTimeMs(std::int64_t ms);
// The system as it names files and topics: four or more lower-case hex digits.
std::string systemText(std::uint32_t system);

std::string toJson(const event::Header& h, const event::CallStart& e);
std::string toJson(const event::Header& h, const event::CallUpdate& e);
std::string toJson(const event::Header& h, const event::CallEnd& e);
std::string toJson(const event::Header& h, const event::Affiliation& e);
std::string toJson(const event::Header& h, const event::Patch& e);
std::string toJson(const event::Header& h, const event::Site& e);
std::string toJson(const event::Header& h, const event::ControlChannel& e);
std::string toJson(const event::Header& h, const event::ChannelAdded& e);
std::string toJson(const event::Header& h, const event::Follow& e);
std::string toJson(const event::Header& h, const event::Quality& e);
std::string toJson(const event::Header& h, const event::Warning& e);
std::string toJson(const event::Header& h, const event::UnitCommand& e);
std::string toJson(const event::Header& h, const event::AdjacentSite& e);

// The kind names, as in "kind" and in MQTT topics.
const char* kindName(const event::CallStart&);
const char* kindName(const event::CallUpdate&);
const char* kindName(const event::CallEnd&);
const char* kindName(const event::Affiliation&);
const char* kindName(const event::Patch&);
const char* kindName(const event::Site&);
const char* kindName(const event::ControlChannel&);
const char* kindName(const event::ChannelAdded&);
const char* kindName(const event::Follow&);
const char* kindName(const event::Quality&);
const char* kindName(const event::Warning&);
const char* kindName(const event::UnitCommand&);
const char* kindName(const event::AdjacentSite&);

// Builds one JSON object field by field; texts are made UTF-8 and escaped.
class JsonObject {
  public:
    JsonObject();
    // The common head of every event line.
    JsonObject(const char* kind, const event::Header& h);
    JsonObject& integer(const char* name, std::int64_t value);
    JsonObject& text(const char* name, std::string_view value);
    JsonObject& flag(const char* name, bool value);
    // With `decimals` places; null when `present` is false.
    JsonObject& decimal(const char* name, double value, int decimals, bool present = true);
    JsonObject& null(const char* name);
    // A value already in JSON (an object or array built elsewhere).
    JsonObject& raw(const char* name, const std::string& json);
    // An id with its kind and title, as name, name_kind, name_title; null when absent.
    JsonObject& id(const char* name, const event::Id& id);
    std::string done();

  private:
    void key(const char* name);
    std::string out_;
};

// The fields of a call shared by call_start, call_end and the MQTT status.
void callFields(JsonObject& o, const event::Call& c);
// The radios heard in a call: [{"id":..,"title":..,"first_heard":".."}].
std::string unitsJson(const std::vector<event::Unit>& units);
