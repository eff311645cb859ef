// Every event kind as a line of JSON that any parser reads back as it was meant,
// whatever the titles from the air and the files hold; and the call log's rows.
#include "output/json_events.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/call_log.h"

namespace {

using nlohmann::json;

event::Header header() {
    event::Header h;
    h.timeMs = 1700000001250;  // 2023-11-14T22:13:21.250Z
    h.system = 0x0007;
    h.site = 7;
    h.identified = true;
    h.systemName = "County \"North\"";
    return h;
}

event::Id id(std::uint32_t n, char kind, std::string title) {
    event::Id i;
    i.id = n;
    i.kind = kind;
    i.title = std::move(title);
    return i;
}

event::Call call() {
    event::Call c;
    c.lcn = 3;
    c.frequencyHz = 852012500;
    c.destination = id(0x110, 'G', "FIRE");
    c.caller = id(0x202, 'I', "LADDER 2");
    c.priority = 10;
    c.rank = 0;
    c.startMs = 1700000000000;
    c.callId = "1700000000000-7";
    c.units = {{id(0x202, 'I', "LADDER 2"), 1700000000000}, {id(0x203, 'I', ""), 1700000002500}};
    return c;
}

json parsed(const std::string& line) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    return json::parse(line);  // throws, failing the test, on anything but one JSON value
}

TEST(JsonEvents, EveryLineBeginsWithTheCommonHead) {
    const json j = parsed(toJson(header(), event::CallStart{call()}));
    EXPECT_EQ(j["v"], kEventSchemaVersion);
    EXPECT_EQ(j["kind"], "call_start");
    EXPECT_EQ(j["time"], "2023-11-14T22:13:21.250Z");
    EXPECT_EQ(j["system"], "0007");
    EXPECT_EQ(j["site"], 7);
    EXPECT_EQ(j["identified"], true);
    EXPECT_EQ(j["flavour"], "standard");
    EXPECT_EQ(j["system_name"], "County \"North\"");
}

TEST(JsonEvents, ACallStartAndItsEnd) {
    const json s = parsed(toJson(header(), event::CallStart{call()}));
    EXPECT_EQ(s["lcn"], 3);
    EXPECT_DOUBLE_EQ(s["frequency"].get<double>(), 852.0125);
    EXPECT_EQ(s["call_type"], "group");
    EXPECT_EQ(s["destination"], 0x110);
    EXPECT_EQ(s["destination_kind"], "group");
    EXPECT_EQ(s["destination_title"], "FIRE");
    EXPECT_EQ(s["caller"], 0x202);
    EXPECT_EQ(s["caller_title"], "LADDER 2");
    EXPECT_EQ(s["emergency"], false);
    EXPECT_EQ(s["priority"], 10);
    EXPECT_EQ(s["rank"], 0);
    EXPECT_EQ(s["call_id"], "1700000000000-7");
    EXPECT_EQ(s["frequency_hz"], 852012500);
    ASSERT_EQ(s["units"].size(), 2u);
    EXPECT_EQ(s["units"][0]["id"], 0x202);
    EXPECT_EQ(s["units"][0]["title"], "LADDER 2");
    EXPECT_EQ(s["units"][1]["first_heard"], "2023-11-14T22:13:22.500Z");

    const json u = parsed(toJson(header(), event::CallUpdate{call()}));
    EXPECT_EQ(u["kind"], "call_update");
    EXPECT_EQ(u["call_id"], "1700000000000-7");
    EXPECT_EQ(u["units"].size(), 2u);

    event::CallEnd e{call(), 4650, event::CallEndReason::quiet,
                     "/srv/calls/2023-11-14/221320_0007_3_0110.flac",
                     "http://127.0.0.1:8080/recordings/221320_0007_3_0110.flac"};
    e.call.caller = event::Id{};
    e.call.frequencyHz = 0;
    const json end = parsed(toJson(header(), e));
    EXPECT_EQ(end["kind"], "call_end");
    EXPECT_EQ(end["start"], "2023-11-14T22:13:20.000Z");
    EXPECT_DOUBLE_EQ(end["duration"].get<double>(), 4.65);
    EXPECT_EQ(end["end_reason"], "quiet");
    EXPECT_TRUE(end["caller"].is_null());
    EXPECT_TRUE(end["frequency"].is_null());
    EXPECT_TRUE(end["frequency_hz"].is_null());
    EXPECT_EQ(end["call_id"], s["call_id"]);
    EXPECT_EQ(end["recording"], "/srv/calls/2023-11-14/221320_0007_3_0110.flac");
    EXPECT_EQ(end["recording_url"], "http://127.0.0.1:8080/recordings/221320_0007_3_0110.flac");
    e.recording.clear();
    e.recordingUrl.clear();
    EXPECT_TRUE(parsed(toJson(header(), e))["recording"].is_null());
    EXPECT_TRUE(parsed(toJson(header(), e))["recording_url"].is_null());
}

struct TitleCase {
    const char* name;
    std::string title;
    std::string read;  // what a JSON reader gets back
};

class HostileTitles : public ::testing::TestWithParam<TitleCase> {};

TEST_P(HostileTitles, ComeBackAsTheyWereInEveryKind) {
    const TitleCase& c = GetParam();
    const event::Header h = header();
    event::Call k = call();
    k.destination.title = c.title;
    k.caller.title = c.title;
    const std::vector<std::string> lines = {
        toJson(h, event::CallStart{k}),
        toJson(h, event::CallEnd{k, 1000, event::CallEndReason::moved, "", ""}),
        toJson(h, event::CallUpdate{k}),
        toJson(h, event::Affiliation{id(0x202, 'I', c.title), id(0x110, 'G', c.title)}),
        toJson(h, event::Patch{event::PatchAction::memberAdded, 0x300, false,
                               id(0x110, 'G', c.title)}),
        toJson(h,
               event::Follow{
                   event::FollowAction::holdSet, 0, 0, id(0x110, 'G', c.title), {}, "group", ""}),
        toJson(h, event::Warning{c.title}),
        toJson(h, event::UnitCommand{id(0x202, 'I', c.title), event::UnitAction::reEnable, -1}),
    };
    for (const std::string& line : lines) {
        const json j = parsed(line);
        int titles = 0;
        for (const char* field :
             {"destination_title", "caller_title", "radio_title", "group_title", "text"}) {
            if (!j.contains(field) || !j[field].is_string()) continue;
            ++titles;
            EXPECT_EQ(j[field], c.read) << field << " in " << line;
        }
        EXPECT_GE(titles, 1) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Titles, HostileTitles,
                         ::testing::Values(TitleCase{"Quotes", "Fire \"North\"", "Fire \"North\""},
                                           TitleCase{"CommasAndBackslash", "a,b\\c,", "a,b\\c,"},
                                           TitleCase{"ControlBytes", "x\x01\x1b[31my\n",
                                                     "x\x01\x1b[31my\n"},
                                           TitleCase{"Latin1", "Caf\xe9", "Caf\xc3\xa9"},
                                           TitleCase{"Utf8", "Caf\xc3\xa9", "Caf\xc3\xa9"},
                                           TitleCase{"Markup", "</script><b>", "</script><b>"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JsonEvents, TheOtherKinds) {
    const event::Header h = header();
    json j = parsed(toJson(h, event::Site{7, 0x1234, true, "E/GE"}));
    EXPECT_EQ(j["previous_system"], "1234");
    EXPECT_EQ(j["type"], "E/GE");
    j = parsed(toJson(h, event::Site{7, 0, false, "E/GE"}));
    EXPECT_TRUE(j["previous_system"].is_null());
    j = parsed(toJson(h, event::ControlChannel{1, 851012500, 0}));
    EXPECT_EQ(j["lcn"], 1);
    EXPECT_TRUE(j["previous_lcn"].is_null());
    j = parsed(toJson(h, event::ChannelAdded{5, 0, 5}));
    EXPECT_TRUE(j["frequency"].is_null());
    EXPECT_EQ(j["channels"], 5);
    j = parsed(toJson(h, event::Follow{event::FollowAction::parked, 0, 0, {}, {}, "", ""}));
    EXPECT_EQ(j["action"], "parked");
    EXPECT_FALSE(j.contains("lcn"));
    EXPECT_FALSE(j.contains("call_id"));
    j = parsed(toJson(h, event::Follow{event::FollowAction::tuned,
                                       2,
                                       851512500,
                                       id(0x110, 'G', ""),
                                       {},
                                       "",
                                       "1700000000000-7"}));
    EXPECT_EQ(j["call_id"], "1700000000000-7");
    event::Quality q;
    q.accuracy = 97.26;
    q.good = 389;
    q.bad = 11;
    j = parsed(toJson(h, q));
    EXPECT_DOUBLE_EQ(j["accuracy"].get<double>(), 97.3);  // one decimal, as on the screen
    EXPECT_EQ(j["good"], 389);
    EXPECT_FALSE(j.contains("ppm"));  // not an IQ source
    q.iq = true;
    q.carrierOffsetHz = -1234.4;
    q.ppm = 1.4506;
    j = parsed(toJson(h, q));
    EXPECT_DOUBLE_EQ(j["carrier_offset_hz"].get<double>(), -1234);
    EXPECT_DOUBLE_EQ(j["ppm"].get<double>(), 1.45);
    j = parsed(toJson(h, event::Patch{event::PatchAction::lapsed, 0x300, false, {}}));
    EXPECT_EQ(j["action"], "lapsed");
    EXPECT_TRUE(j["group"].is_null());
    EXPECT_FALSE(j.contains("sequence"));  // a standard patch has none
    EXPECT_FALSE(j.contains("option"));
    EXPECT_FALSE(parsed(toJson(h, event::Site{7, 0, false, "E/GE"})).contains("site_flags"));
}

// What Extended Addressing words carry beyond the screen: the patch word's number
// and option, the site word's flags, the neighbour's index, the unit commands.
TEST(JsonEvents, ExtendedAddressingFieldsAndKinds) {
    const event::Header h = header();
    json j = parsed(toJson(h, event::Patch{event::PatchAction::memberAdded, 85, false,
                                           id(1123, 'G', "ROADS"), 15, 7}));
    EXPECT_EQ(j["sequence"], 15);
    EXPECT_EQ(j["option"], 7);
    j = parsed(toJson(h, event::Patch{event::PatchAction::deleted, 85, false, {}, 0, 0}));
    EXPECT_EQ(j["action"], "deleted");
    EXPECT_EQ(j["sequence"], 0);
    j = parsed(toJson(h, event::Site{0x7EEB, 0, false, "E/GE", 9}));
    EXPECT_EQ(j["site_flags"], 9);
    j = parsed(toJson(h, event::AdjacentSite{219, 1, 3}));
    EXPECT_EQ(j["kind"], "adjacent_site");
    EXPECT_EQ(j["adjacent_site"], 219);
    EXPECT_EQ(j["lcn"], 1);
    EXPECT_EQ(j["index"], 3);
    struct UnitCase {
        event::UnitAction command;
        std::int32_t status;
        const char* name;
    };
    for (const UnitCase& c :
         {UnitCase{event::UnitAction::temporaryDisable, -1, "temporary_disable"},
          UnitCase{event::UnitAction::corruptPersonality, -1, "corrupt_personality"},
          UnitCase{event::UnitAction::revokeLogicalId, -1, "revoke_logical_id"},
          UnitCase{event::UnitAction::reEnable, -1, "re_enable"},
          UnitCase{event::UnitAction::status, 248, "status"}}) {
        j = parsed(toJson(h, event::UnitCommand{id(334925, 'I', "?"), c.command, c.status}));
        EXPECT_EQ(j["kind"], "unit");
        EXPECT_EQ(j["radio"], 334925);
        EXPECT_EQ(j["command"], c.name);
        EXPECT_EQ(j.contains("status"), c.status >= 0) << c.name;
    }
    EXPECT_EQ(j["status"], 248);
}

TEST(JsonEvents, TimesAreUtcWithMilliseconds) {
    EXPECT_EQ(isoTimeMs(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(isoTimeMs(1700000000999), "2023-11-14T22:13:20.999Z");
    EXPECT_EQ(isoTimeMs(4102444800001), "2100-01-01T00:00:00.001Z");  // past 2038
}

// A minimal CSV reader: fields split at commas outside quotes, "" inside quotes.
std::vector<std::string> csvRow(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c != '\n') {
            fields.back() += c;
        }
    }
    return fields;
}

TEST(CallLog, OneRowPerCallUnderItsHeader) {
    const std::vector<std::string> names = csvRow(callLogHeader());
    ASSERT_EQ(names.size(), 25u);
    event::Call k = call();
    k.destination.title = "Fire, \"North\"";
    k.caller.title = "a\x01z";
    const std::string row =
        callLogRow(header(), event::CallEnd{k, 4650, event::CallEndReason::quiet, "rec/a,b.flac",
                                            "http://h:1/recordings/a,b.flac"});
    ASSERT_EQ(row.back(), '\n');
    EXPECT_EQ(row.find('\n'), row.size() - 1);
    const std::vector<std::string> f = csvRow(row);
    ASSERT_EQ(f.size(), names.size());
    auto at = [&](const char* name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return f[i];
        ADD_FAILURE() << "no column " << name;
        return std::string();
    };
    EXPECT_EQ(at("start"), "2023-11-14T22:13:20.000Z");
    EXPECT_EQ(at("end"), "2023-11-14T22:13:24.650Z");
    EXPECT_EQ(at("duration"), "4.650");
    EXPECT_EQ(at("system"), "0007");
    EXPECT_EQ(at("lcn"), "3");
    EXPECT_EQ(at("frequency"), "852.0125");
    EXPECT_EQ(at("destination"), "272");
    EXPECT_EQ(at("destination_title"), "Fire, \"North\"");
    EXPECT_EQ(at("caller_title"), "a?z");  // no control code reaches a spreadsheet
    EXPECT_EQ(at("end_reason"), "quiet");
    EXPECT_EQ(at("recording"), "rec/a,b.flac");
    EXPECT_EQ(at("recording_url"), "http://h:1/recordings/a,b.flac");
    EXPECT_EQ(at("call_id"), "1700000000000-7");
    EXPECT_EQ(at("frequency_hz"), "852012500");
    EXPECT_EQ(at("priority"), "10");
    EXPECT_EQ(at("rank"), "0");
    EXPECT_EQ(at("system_name"), "County \"North\"");
    EXPECT_EQ(at("units"), "514 515");
    EXPECT_EQ(callLogPath("calls", 7, k.startMs), "calls/0007-2023-11-14.csv");
}

}  // namespace
