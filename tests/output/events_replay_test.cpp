// The program itself replaying a synthesized control channel with the JSON events
// and the call log on: every kind of event comes out, every call that starts ends
// once, titles from the files survive both formats, and the screen is the same as
// without the outputs.
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "replay_case.h"
#include "support/loopback.h"
#include "support/terminal_run.h"

namespace {

using namespace replay_case;
using EventsReplay = ReplayTest;

TEST_F(EventsReplay, EveryKindEveryStartWithOneEndAndTheScreenUnchanged) {
    ASSERT_EQ(runIn("plain", {}), 0) << fileText(dir + "/plain/callhound.out");
    ASSERT_EQ(runIn("out", {"TRACKEVENTS=events.json", "TRACKCALLLOG=calls"}), 0)
        << fileText(dir + "/out/callhound.out");
    EXPECT_EQ(fileText(dir + "/out/screen.txt"), fileText(dir + "/plain/screen.txt"));
    EXPECT_EQ(fileText(dir + "/out/0015Grp.txt"), fileText(dir + "/plain/0015Grp.txt"));

    const std::vector<json> all = eventsIn(dir + "/out/events.json");
    std::set<std::string> kinds;
    std::map<int, int> open;  // lcn -> calls running
    int starts = 0;
    int ends = 0;
    bool hostileSeen = false;
    for (const json& e : all) {
        ASSERT_EQ(e["v"], 2);
        const std::string kind = e["kind"];
        kinds.insert(kind);
        const std::string time = e["time"];
        EXPECT_EQ(time.size(), 24u) << time;
        EXPECT_EQ(time.back(), 'Z');
        if (e["identified"] == true) {
            EXPECT_EQ(e["system"], "0015");
            EXPECT_EQ(e["site"], 21);
        }
        if (kind == "call_start") {
            const int lcn = e["lcn"];
            EXPECT_EQ(open[lcn], 0) << "a second start on LCN " << lcn << ": " << e.dump();
            open[lcn] = 1;
            ++starts;
        } else if (kind == "call_end") {
            const int lcn = e["lcn"];
            EXPECT_EQ(open[lcn], 1) << "an end without a start on LCN " << lcn << ": " << e.dump();
            open[lcn] = 0;
            ++ends;
            EXPECT_GE(e["duration"].get<double>(), 0.0);
            EXPECT_LE(e["start"].get<std::string>(), time);
        }
        if (e.contains("destination_title") && e["destination"] == 0x100) {
            // Latin-1 made UTF-8; the control byte comes back as it was.
            EXPECT_EQ(e["destination_title"], "Fire, North \\ <b>&\x07 Caf\xc3\xa9");
            hostileSeen = true;
        }
    }
    EXPECT_TRUE(hostileSeen);
    for (const char* k : {"call_start", "call_end", "affiliation", "patch", "site",
                          "control_channel", "channel_added", "follow", "quality", "warning"})
        EXPECT_TRUE(kinds.count(k)) << "no " << k << " event";
    EXPECT_GE(starts, 5);
    EXPECT_EQ(starts, ends);

    // The call log: a header, then one row per call that ended on the identified system.
    int identifiedEnds = 0;
    for (const json& e : all)
        if (e["kind"] == "call_end" && e["identified"] == true) ++identifiedEnds;
    std::ifstream csv(dir + "/out/calls/0015-2023-11-14.csv");
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(csv, line)) rows.push_back(line);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].rfind("start,end,duration,system,site,lcn,", 0), 0u);
    EXPECT_EQ(static_cast<int>(rows.size()) - 1, identifiedEnds);
    bool quotedTitle = false;
    for (const std::string& r : rows)
        quotedTitle =
            quotedTitle || r.find(",\"Fire, North \\ <b>&? Caf\xe9\",") != std::string::npos;
    EXPECT_TRUE(quotedTitle) << fileText(dir + "/out/calls/0015-2023-11-14.csv");
}

// Every call's events, by its id: its start, its updates and its end, in order.
std::map<std::string, std::vector<json>> callsById(const std::vector<json>& all) {
    std::map<std::string, std::vector<json>> calls;
    for (const json& e : all) {
        const std::string kind = e["kind"];
        if (kind.rfind("call_", 0) == 0) calls[e["call_id"].get<std::string>()].push_back(e);
    }
    return calls;
}

// One start, then updates, then one end, all on one LCN; the end names the
// destination and caller the start named (a caller the start lacked may be
// learned), and lists every radio it named.
void expectOneRecordPerCall(const std::map<std::string, std::vector<json>>& calls) {
    for (const auto& [id, events] : calls) {
        ASSERT_GE(events.size(), 2u) << id;
        const json& start = events.front();
        const json& end = events.back();
        EXPECT_EQ(start["kind"], "call_start") << id;
        EXPECT_EQ(end["kind"], "call_end") << id;
        for (std::size_t i = 1; i + 1 < events.size(); ++i)
            EXPECT_EQ(events[i]["kind"], "call_update") << id;
        for (const json& e : events) EXPECT_EQ(e["lcn"], start["lcn"]) << e.dump();
        EXPECT_EQ(end["destination"], start["destination"]) << start.dump() << "\n" << end.dump();
        EXPECT_EQ(end["destination_title"], start["destination_title"]) << id;
        if (!start["caller"].is_null()) {
            EXPECT_EQ(end["caller"], start["caller"]) << start.dump() << "\n" << end.dump();
        }
        std::set<int> units;
        for (const json& u : end["units"]) units.insert(u["id"].get<int>());
        for (const json& e : events)
            for (const char* who : {"destination", "caller"})
                if (e[std::string(who) + "_kind"] == "radio") {
                    EXPECT_TRUE(units.count(e[who].get<int>())) << who << " of " << e.dump();
                }
    }
}

// The call log's call_id column.
std::set<std::string> loggedIds(const std::string& path) {
    std::ifstream csv(path);
    std::string line;
    std::getline(csv, line);
    std::vector<std::string> names(1);
    for (char c : line) {
        if (c == ',')
            names.emplace_back();
        else
            names.back().push_back(c);
    }
    const auto column = std::find(names.begin(), names.end(), "call_id") - names.begin();
    std::set<std::string> ids;
    while (std::getline(csv, line)) {
        // Titles may hold quoted commas: the id is counted from the end.
        std::vector<std::string> f(1);
        bool quoted = false;
        for (char c : line) {
            if (c == '"') quoted = !quoted;
            if (c == ',' && !quoted)
                f.emplace_back();
            else
                f.back().push_back(c);
        }
        EXPECT_EQ(f.size(), names.size()) << line;
        if (static_cast<std::size_t>(column) < f.size()) ids.insert(f[column]);
    }
    return ids;
}

TEST_F(EventsReplay, EveryCallIsOneRecordFromStartToEndInTheEventsAndTheCallLog) {
    ASSERT_EQ(runIn("out", {"TRACKEVENTS=events.json", "TRACKCALLLOG=calls"}), 0)
        << fileText(dir + "/out/callhound.out");
    const std::vector<json> all = eventsIn(dir + "/out/events.json");
    const auto calls = callsById(all);
    ASSERT_GE(calls.size(), 5u);
    expectOneRecordPerCall(calls);
    std::set<std::string> identifiedIds;
    for (const json& e : all) {
        if (e["identified"] == true) {
            EXPECT_EQ(e["system_name"], "Events Test") << e.dump();
            if (e["kind"] == "call_end") identifiedIds.insert(e["call_id"]);
        }
        if (e["kind"] == "follow" && e["action"] == "tuned") {
            EXPECT_TRUE(calls.count(e["call_id"].get<std::string>())) << e.dump();
        }
        if (e.contains("frequency_hz") && !e["frequency_hz"].is_null()) {
            EXPECT_EQ(e["frequency_hz"].get<std::int64_t>(),
                      std::llround(e["frequency"].get<double>() * 1e6));
        }
    }
    EXPECT_EQ(loggedIds(dir + "/out/calls/0015-2023-11-14.csv"), identifiedIds);
}

// The bundled demo (four minutes of a busy site, replayed as fast as it goes):
// individual calls whose first radio moves away, talkers that change.
// The demo's recording (empty when it is not built), to be run in `folder` of
// the test's, made the current one, with the demo's data files.
std::string demoIn(const std::string& folder) {
    const std::string demo = std::string(CALLHOUND_BINARY_DIR) + "/samples/demo.edges";
    if (!fs::exists(demo)) return {};
    fs::create_directory(folder);
    for (const auto& f :
         fs::directory_iterator(std::string(CALLHOUND_SOURCE_DIR) + "/samples/demo/data"))
        fs::copy_file(f.path(), folder + "/" + f.path().filename().string());
    return chdir(folder.c_str()) == 0 ? demo : std::string();
}

TEST_F(EventsReplay, TheDemoGivesEveryCallOneRecord) {
    const std::string demo = demoIn(dir + "/demo");
    if (demo.empty()) GTEST_SKIP() << "the demo recording is not built (target demo_recording)";
    const int status =
        runProgram({bin + "/callhound"},
                   {"TZ=UTC", "TRACKSCREEN=none", "TRACKCLOCK=1700000000", "TRACKEDGES=" + demo,
                    "TRACKSCAN=AR8000", "TRACKSCANPARK=854", "TRACKCOM1=scanner.out",
                    "TRACKEVENTS=events.json", "TRACKCALLLOG=calls"},
                   "callhound.out");
    ASSERT_EQ(status, 0) << fileText("callhound.out");
    const std::vector<json> all = eventsIn("events.json");
    const auto calls = callsById(all);
    EXPECT_GE(calls.size(), 70u);
    expectOneRecordPerCall(calls);
    std::set<std::string> ends;
    for (const json& e : all)
        if (e["kind"] == "call_end") ends.insert(e["call_id"]);
    std::set<std::string> logged;
    for (const auto& f : fs::directory_iterator("calls")) {
        const auto ids = loggedIds(f.path().string());
        logged.insert(ids.begin(), ids.end());
    }
    EXPECT_EQ(logged, ends);
}

// The demo on a terminal with the web view: when the recording has ended the
// program stays, and what the page is given (the calls its stream opens with)
// holds one record per call, ended when its call ended: no row left live for
// a call that is over, none live twice on one channel, and the live ones those
// the events left running, on channels that are in a call.
TEST_F(EventsReplay, TheDemoLeavesNoGhostLiveCallOnThePage) {
    const std::string demo = demoIn(dir + "/web");
    if (demo.empty()) GTEST_SKIP() << "the demo recording is not built (target demo_recording)";
    const int port = loopback::freePort();
    TerminalRun run(bin + "/callhound",
                    {"TERM=xterm", "TZ=UTC", "TRACKCLOCK=1700000000", "TRACKEDGES=" + demo,
                     "TRACKSCAN=AR8000", "TRACKSCANPARK=854", "TRACKCOM1=scanner.out",
                     "TRACKEVENTS=events.json", "TRACKHTTP=127.0.0.1:" + std::to_string(port)});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(
        TerminalRun::waitForText("events.json", "end of recording", std::chrono::seconds(120)))
        << fileText("events.json").size() << " bytes of events, no end of the recording";
    httplib::Client web("127.0.0.1", port);
    auto calls = web.Get("/api/calls");
    auto channels = web.Get("/api/channels");
    EXPECT_EQ(run.stop(), 0);
    ASSERT_TRUE(calls && channels);

    // What the events say: the calls left running, and every call that ended.
    std::set<std::string> running, ended;
    for (const json& e : eventsIn("events.json")) {
        if (e["kind"] == "call_start") running.insert(e["call_id"]);
        if (e["kind"] != "call_end") continue;
        running.erase(e["call_id"]);
        ended.insert(e["call_id"]);
    }
    ASSERT_GE(ended.size(), 70u);
    std::set<int> inCall;
    for (const json& c : json::parse(channels->body))
        if (c["state"] == "active" || c["state"] == "hang") inCall.insert(c["lcn"].get<int>());

    std::set<std::string> shownLive, shownEnded;
    std::map<int, int> liveOn;  // lcn -> live rows
    for (const json& c : json::parse(calls->body)) {
        const std::string id = c["call_id"];
        EXPECT_EQ(c["key"], id);
        EXPECT_TRUE(shownLive.count(id) + shownEnded.count(id) == 0) << "two rows for " << id;
        if (c["kind"] == "call_end") {
            shownEnded.insert(id);
            continue;
        }
        shownLive.insert(id);
        EXPECT_EQ(++liveOn[c["lcn"].get<int>()], 1) << "two live rows on LCN " << c["lcn"];
        EXPECT_TRUE(inCall.count(c["lcn"].get<int>())) << "live on an idle channel: " << c.dump();
    }
    EXPECT_EQ(shownLive, running) << "a call shown live that is over, or one running not shown";
    EXPECT_EQ(shownEnded, ended);
}

TEST_F(EventsReplay, AReplayGivesTheSameEventsEveryTime) {
    ASSERT_EQ(runIn("one", {"TRACKEVENTS=events.json", "TRACKMSGLOG=msg.log"}), 0);
    ASSERT_EQ(runIn("two", {"TRACKEVENTS=events.json", "TRACKMSGLOG=msg.log"}), 0);
    // The warning names no time or folder of its own, so whole files compare.
    const std::string one = fileText(dir + "/one/events.json");
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, fileText(dir + "/two/events.json"));
    EXPECT_EQ(fileText(dir + "/one/msg.log"), fileText(dir + "/two/msg.log"));
}

TEST_F(EventsReplay, StandardOutputOnlyWithoutAScreen) {
    fs::create_directory(dir + "/tty");
    ASSERT_EQ(chdir((dir + "/tty").c_str()), 0);
    const int status = runProgram(
        {bin + "/callhound"},
        {"TRACKEDGES=" + dir + "/rec.edges", "TRACKEVENTS=-", "TERM=dumb", "TRACKCOM1=/dev/null"},
        "callhound.out");
    EXPECT_EQ(status, 1);
    EXPECT_NE(fileText("callhound.out").find("TRACKEVENTS=- needs TRACKSCREEN=none"),
              std::string::npos)
        << fileText("callhound.out");
}

}  // namespace
