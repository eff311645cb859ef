// The program itself replaying a synthesized control channel with the JSON events
// and the call log on: every kind of event comes out, every call that starts ends
// once, titles from the files survive both formats, and the screen is the same as
// without the outputs.
#include <map>
#include <set>

#include "replay_case.h"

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
        ASSERT_EQ(e["v"], 1);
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
