#include "output/web_server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "output/web_actions.h"
#include "output/web_hub.h"
#include "support/test_support.h"

namespace {

using Json = nlohmann::json;

// A server on a free loopback port, with a stand-in main thread that answers
// queued actions the way the program's main loop does.
class WebServerTest : public ::testing::Test {
  protected:
    void SetUp() override { startServer(2); }
    void TearDown() override {
        stopMain = true;
        if (mainThread.joinable()) mainThread.join();
        server.reset();
    }

    void startServer(int maxStreams) {
        WebServerConfig c;
        c.port = 0;
        c.token = "sekrit";
        c.maxStreams = maxStreams;
        server = std::make_unique<WebServer>(hub, actions, c);
        server->setRecordingLookup([this](const std::string& id) -> std::optional<std::string> {
            if (id == "call1") return recordingPath;
            return std::nullopt;
        });
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        mainThread = std::thread([this] {
            while (!stopMain) {
                actions.runPending([this](const WebAction& a) {
                    std::lock_guard lock(seenMutex);
                    seen.push_back(a);
                    return WebReply{200, R"({"done":"ok"})"};
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }

    httplib::Client client() {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(5, 0);
        return c;
    }

    httplib::Result post(const std::string& path, const std::string& body, const char* token) {
        httplib::Headers h;
        if (token) h.emplace("Authorization", std::string("Bearer ") + token);
        return client().Post(path.c_str(), h, body, "application/json");
    }

    WebHub hub;
    WebActionQueue actions;
    std::unique_ptr<WebServer> server;
    std::thread mainThread;
    std::atomic<bool> stopMain{false};
    std::mutex seenMutex;
    std::vector<WebAction> seen;
    std::string recordingPath;
};

TEST_F(WebServerTest, PageAndApiCarryTheSecurityHeaders) {
    for (const char* path :
         {"/", "/app.js", "/app.css", "/api/status", "/api/channels", "/api/calls"}) {
        auto r = client().Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_NE(r->get_header_value("Content-Security-Policy").find("default-src 'none'"),
                  std::string::npos)
            << path;
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << path;
    }
    auto page = client().Get("/");
    EXPECT_NE(page->body.find("<script src=\"/app.js\""), std::string::npos);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(client().Get("/etc/passwd")->status, 404);
    EXPECT_EQ(client().Get("/../CMakeLists.txt")->status, 404);
}

TEST_F(WebServerTest, CallsSinceGivesOnlyWhatChangedAndAnEndReplacesItsStart) {
    hub.addCall("a", R"({"key":"a","end":null})");
    const std::uint64_t afterA = hub.lastSeq();
    hub.addCall("b", R"({"key":"b","end":null})");
    hub.addCall("a", R"({"key":"a","end":"x"})");

    Json all = Json::parse(client().Get("/api/calls")->body);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["key"], "b");
    EXPECT_EQ(all[1]["key"], "a");
    EXPECT_EQ(all[1]["end"], "x");

    Json since =
        Json::parse(client().Get(("/api/calls?since=" + std::to_string(afterA)).c_str())->body);
    ASSERT_EQ(since.size(), 2u);
    EXPECT_GT(since[0]["seq"].get<std::uint64_t>(), afterA);
    EXPECT_EQ(client().Get("/api/calls?since=-1")->status, 400);
    EXPECT_EQ(client().Get("/api/calls?since=abc")->status, 400);
}

// A destination's page reaches further back than the history: its own last
// calls, however many others came since, its end in place of its start; the
// destinations heard least lately are given up first.
TEST_F(WebServerTest, ADestinationsCallsAreKeptBeyondTheHistory) {
    const auto call = [](const std::string& key, const std::string& end) {
        return R"({"key":")" + key + R"(","end":)" + end + "}";
    };
    const auto of = [this](const std::string& destination) {
        auto res = client().Get(("/api/calls?destination=" + destination).c_str());
        return res && res->status == 200 ? Json::parse(res->body) : Json();
    };
    hub.addCall("fire-1", call("fire-1", "null"), "group:272");
    hub.addCall("fire-1", call("fire-1", "\"quiet\""), "group:272");
    // More calls of others than the history holds.
    for (std::size_t i = 0; i < WebHub::kCallsKept + 10; ++i) {
        const std::string key = "other-" + std::to_string(i);
        hub.addCall(key, call(key, "null"), "group:1");
    }
    ASSERT_EQ(Json::parse(client().Get("/api/calls")->body).size(), WebHub::kCallsKept);
    Json fire = of("group:272");
    ASSERT_EQ(fire.size(), 1u);
    EXPECT_EQ(fire[0]["key"], "fire-1");
    EXPECT_EQ(fire[0]["end"], "quiet");
    EXPECT_EQ(of("group:0272"), fire) << "an id with a leading zero is the same id";
    EXPECT_EQ(of("group:1").size(), WebHub::kCallsPerDestination);
    EXPECT_EQ(of("group:1").back()["key"], "other-" + std::to_string(WebHub::kCallsKept + 9));
    EXPECT_EQ(of("radio:272"), Json::array()) << "a radio is not the group of its number";
    // So many other destinations that one must go: the one heard least lately.
    hub.addCall("fire-2", call("fire-2", "null"), "group:272");
    for (std::size_t d = 2; d <= WebHub::kDestinationsKept; ++d)
        hub.addCall("d" + std::to_string(d), call("d", "null"), "radio:" + std::to_string(d));
    EXPECT_EQ(of("group:1"), Json::array());
    EXPECT_EQ(of("group:272").size(), 2u);
    for (const char* bad : {"", "group", "group:", "group:x1", "talkgroup:5", "group:-1",
                            "group:4294967296", "group:12345678901"})
        EXPECT_EQ(client().Get(("/api/calls?destination=" + std::string(bad)).c_str())->status, 400)
            << bad;
}

TEST_F(WebServerTest, ActionsNeedTheTokenAndReachTheMainThread) {
    const std::string hold = R"({"kind":"group","id":257})";
    EXPECT_EQ(post("/api/hold", hold, nullptr)->status, 401);
    EXPECT_EQ(post("/api/hold", hold, "wrong")->status, 401);
    EXPECT_EQ(post("/api/hold", hold, "sekri")->status, 401);
    EXPECT_EQ(post("/api/hold", hold, "sekritt")->status, 401);
    {
        std::lock_guard lock(seenMutex);
        EXPECT_TRUE(seen.empty()) << "a refused action reached the model";
    }
    auto ok = post("/api/hold", hold, "sekrit");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(post("/api/hold", R"({"kind":"radio","id":1048575})", "sekrit")->status, 200);
    EXPECT_EQ(post("/api/resume", "", "sekrit")->status, 200);
    EXPECT_EQ(
        post("/api/designation", R"({"kind":"patch","id":3,"title":"<b>x</b>","prio":5})", "sekrit")
            ->status,
        200);
    std::lock_guard lock(seenMutex);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, WebAction::Kind::HoldGroup);
    EXPECT_EQ(seen[0].id, 257u);
    EXPECT_EQ(seen[1].kind, WebAction::Kind::HoldRadio);
    EXPECT_EQ(seen[1].id, 1048575u);
    EXPECT_EQ(seen[2].kind, WebAction::Kind::Resume);
    EXPECT_EQ(seen[3].kind, WebAction::Kind::Edit);
    EXPECT_EQ(seen[3].idKind, 'P');
    EXPECT_EQ(seen[3].title.value_or(""), "<b>x</b>");
    EXPECT_EQ(seen[3].prio.value_or(-1), 5);
    EXPECT_FALSE(seen[3].color.has_value());
}

TEST_F(WebServerTest, MalformedActionsAreRefusedBeforeTheModel) {
    struct Case {
        const char* path;
        const char* body;
    } cases[] = {
        {"/api/hold", "not json"},
        {"/api/hold", "[1,2]"},
        {"/api/hold", R"({"kind":"group"})"},
        {"/api/hold", R"({"kind":"group","id":-1})"},
        {"/api/hold", R"({"kind":"group","id":"257"})"},
        {"/api/hold", R"({"kind":"group","id":4294967296})"},
        {"/api/hold", R"({"kind":"channel","id":2})"},
        {"/api/designation", R"({"kind":"group","id":2,"title":7})"},
        {"/api/designation", R"({"kind":"group","id":2,"prio":256})"},
        {"/api/designation", R"({"kind":"group","id":2,"color":"red"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(post(c.path, c.body, "sekrit")->status, 400) << c.path << " " << c.body;
    EXPECT_EQ(post("/api/hold", std::string(20000, ' '), "sekrit")->status, 413);
    std::lock_guard lock(seenMutex);
    EXPECT_TRUE(seen.empty());
}

TEST_F(WebServerTest, RecordingsAreServedOnlyByTheirId) {
    const std::string dir = makeTempDir();
    recordingPath = dir + "/call.flac";
    std::ofstream(recordingPath) << "fLaC-data";
    auto r = client().Get("/recordings/call1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "fLaC-data");
    EXPECT_EQ(r->get_header_value("Content-Type"), "audio/flac");
    for (const char* bad :
         {"/recordings/call2", "/recordings/..%2Fcall1", "/recordings/", "/recordings/a/b"})
        EXPECT_EQ(client().Get(bad)->status, 404) << bad;
}

// Reads an event stream on a thread of its own, collecting what arrives.
struct StreamReader {
    explicit StreamReader(int port) {
        thread = std::thread([this, port] {
            httplib::Client c("127.0.0.1", port);
            c.set_read_timeout(10, 0);
            auto r = c.Get("/events", [this](const char* data, std::size_t n) {
                std::lock_guard lock(mutex);
                text.append(data, n);
                changed.notify_all();
                return !stop;
            });
            std::lock_guard lock(mutex);
            if (r) status = r->status;
            done = true;
            changed.notify_all();
        });
    }
    ~StreamReader() {
        stop = true;
        if (thread.joinable()) thread.join();
    }
    bool waitFor(const std::string& what) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return done || text.find(what) != std::string::npos;
        }) && text.find(what) != std::string::npos;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    int status = 0;
    bool done = false;
    std::atomic<bool> stop{false};
    std::thread thread;
};

TEST_F(WebServerTest, AStreamOpensWithTheWholeStateThenFollowsChanges) {
    hub.setStatus(R"({"system":"002a"})");
    StreamReader reader(server->port());
    ASSERT_TRUE(reader.waitFor("event: hello\ndata: {\"status\":{\"system\":\"002a\"}"));
    hub.setChannels(R"([{"lcn":2}])");
    EXPECT_TRUE(reader.waitFor("event: channels\ndata: [{\"lcn\":2}]\n\n"));
    hub.addLog(R"({"text":"Af-> 0101"})");
    EXPECT_TRUE(reader.waitFor("event: log\ndata: {\"text\":\"Af-> 0101\"}"));
    reader.stop = true;
    hub.addLog(R"({"text":"wake"})");  // the stream notices the stop at its next write
}

TEST_F(WebServerTest, StreamsBeyondTheLimitAreRefused) {
    StreamReader one(server->port()), two(server->port());
    ASSERT_TRUE(one.waitFor("event: hello"));
    ASSERT_TRUE(two.waitFor("event: hello"));
    auto third = client().Get("/events");
    ASSERT_TRUE(third);
    EXPECT_EQ(third->status, 503);
    one.stop = two.stop = true;
    hub.addLog("{}");
}

TEST(WebHub, APageFarBehindIsToldToStartAgain) {
    WebHub hub;
    for (std::size_t i = 0; i < WebHub::kEventsKept + 10; ++i) hub.addLog("{}");
    auto events = hub.eventsAfter(1, std::chrono::milliseconds(0));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, "reset");
    auto recent = hub.eventsAfter(hub.lastSeq() - 3, std::chrono::milliseconds(0));
    EXPECT_EQ(recent.size(), 3u);
    hub.setStatus("{}");  // the same as the state it starts with: nothing new
    EXPECT_TRUE(hub.eventsAfter(hub.lastSeq(), std::chrono::milliseconds(0)).empty());
}

TEST(WebListenAddress, ReadsPortsAndHosts) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        int port;
    } cases[] = {
        {"8080", true, "127.0.0.1", 8080},
        {"0.0.0.0:80", true, "0.0.0.0", 80},
        {"[::1]:9000", true, "::1", 9000},
        {"localhost:1", true, "localhost", 1},
        {"", false, "", 0},
        {"http", false, "", 0},
        {"70000", false, "", 0},
        {"0", false, "", 0},
        {":8080", false, "", 0},
        {"host:", false, "", 0},
        {"8080x", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host, error;
        int port = 0;
        EXPECT_EQ(parseListenAddress(c.text, host, port, error), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.text;
            continue;
        }
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    EXPECT_TRUE(isLoopbackHost("127.0.0.1"));
    EXPECT_TRUE(isLoopbackHost("127.8.0.1"));
    EXPECT_TRUE(isLoopbackHost("::1"));
    EXPECT_FALSE(isLoopbackHost("0.0.0.0"));
    EXPECT_FALSE(isLoopbackHost("192.168.1.2"));
    EXPECT_EQ(randomToken().size(), 32u);
    EXPECT_NE(randomToken(), randomToken());
}

}  // namespace

namespace {

// Started and stopped at once, as a fatal stop just after the start does.
TEST(WebServerLife, StopsAtOnceAfterItStarted) {
    for (int i = 0; i < 20; ++i) {
        WebHub hub;
        WebActionQueue actions;
        WebServerConfig c;
        c.port = 0;
        WebServer server(hub, actions, c);
        std::string error;
        ASSERT_TRUE(server.start(error)) << error;
        server.stop();
    }
}

}  // namespace
