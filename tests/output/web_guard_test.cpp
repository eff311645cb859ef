// The web server against clients that misbehave: slow senders, too many
// connections from one address, pages that stop reading, foreign Host names,
// tokens in other forms, edits out of range, and the database lists asked for
// without the main thread's help. Real servers on 127.0.0.1, real sockets.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "db/desig_lists.h"
#include "output/web_actions.h"
#include "output/web_hub.h"
#include "output/web_server.h"
#include "support/raw_http.h"
#include "support/test_support.h"

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

using raw_http::closedByServer;
using raw_http::connectFrom;

std::string rawExchange(int port, const std::string& request) {
    return raw_http::exchange(port, request);
}

int statusOf(const std::string& answer) {
    return raw_http::status(answer);
}

class WebGuard : public ::testing::Test {
  protected:
    void start(WebServerConfig c) {
        c.port = 0;
        c.token = "sekrit";
        server = std::make_unique<WebServer>(hub, actions, c);
        std::string error;
        ASSERT_TRUE(server->start(error)) << error;
        mainThread = std::thread([this] {
            while (!stopMain) {
                actions.runPending([](const WebAction&) { return WebReply{200, "{}"}; });
                hub.database().step(groups, radios);
                std::this_thread::sleep_for(1ms);
            }
        });
    }
    void TearDown() override {
        stopMain = true;
        if (mainThread.joinable()) mainThread.join();
        server.reset();
    }
    httplib::Client client() {
        httplib::Client c("127.0.0.1", server->port());
        c.set_read_timeout(5, 0);
        c.set_connection_timeout(2, 0);
        return c;
    }

    WebHub hub;
    WebActionQueue actions;
    std::unique_ptr<WebServer> server;
    std::thread mainThread;
    std::atomic<bool> stopMain{false};
    DesigList* groups = nullptr;
    DesigList* radios = nullptr;
};

TEST_F(WebGuard, ASlowSenderIsCutAtTheDeadlineWhileOthersAreAnswered) {
    WebServerConfig c;
    c.requestDeadline = 800ms;
    start(c);
    int slow = connectFrom("127.0.0.2", server->port());
    ASSERT_GE(slow, 0);
    // A byte every 200 ms: each read is quick, the request never ends.
    std::atomic<bool> cut{false};
    std::thread dribble([&] {
        const std::string request = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: ";
        for (std::size_t i = 0; i < 40 && !cut; ++i) {
            if (send(slow, &request[i % request.size()], 1, MSG_NOSIGNAL) != 1) cut = true;
            std::this_thread::sleep_for(200ms);
        }
    });
    auto r = client().Get("/api/status");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_TRUE(closedByServer(slow, 4000ms)) << "a request dribbled for 4 s was still open";
    cut = true;
    dribble.join();
    close(slow);
}

TEST_F(WebGuard, OneAddressGetsOnlySoManyConnections) {
    WebServerConfig c;
    c.perAddress = 3;
    start(c);
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(connectFrom("127.0.0.3", server->port()));
        ASSERT_GE(held.back(), 0);
    }
    // The server takes them in its own time: wait until it has.
    std::this_thread::sleep_for(300ms);
    int extra = connectFrom("127.0.0.3", server->port());
    ASSERT_GE(extra, 0);
    char buf[512] = {};
    pollfd p{extra, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 3000), 0);
    const ssize_t n = recv(extra, buf, sizeof buf - 1, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(statusOf(buf), 503) << buf;
    EXPECT_NE(std::string(buf).find("too many connections"), std::string::npos);
    close(extra);
    // Another address is served as before.
    auto r = client().Get("/api/status");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    for (int fd : held) close(fd);
}

TEST_F(WebGuard, AStreamThatStopsReadingIsLetGo) {
    WebServerConfig c;
    c.maxStreams = 1;
    start(c);
    int stalled = connectFrom("127.0.0.4", server->port());
    ASSERT_GE(stalled, 0);
    int small = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string request = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(stalled, request.data(), request.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(200ms);
    // The one stream there may be is taken.
    EXPECT_EQ(client().Get("/events")->status, 503);
    // Events the stalled page never reads: 4 MB of them.
    const std::string big = "{\"text\":\"" + std::string(8000, 'x') + "\"}";
    bool letGo = false;
    for (int i = 0; i < 500 && !letGo; ++i) {
        hub.addLog(big);
        std::this_thread::sleep_for(2ms);
        if (i % 50 == 49) {
            // A new stream is allowed once the stalled one was let go.
            letGo = statusOf(rawExchange(server->port(),
                                         "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) == 200;
        }
    }
    EXPECT_TRUE(letGo) << "4 MB unread, and the stream still held its place";
    close(stalled);
}

TEST_F(WebGuard, RequestsForOtherHostNamesAreRefused) {
    WebServerConfig c;
    c.hostNames = {"scanner.home.arpa"};
    start(c);
    const int port = server->port();
    struct Case {
        const char* host;  // null: no Host header
        int status;
    } cases[] = {
        {"127.0.0.1", 200},
        {"127.0.0.1:8080", 200},
        {"localhost:8080", 200},
        {"LOCALHOST", 200},
        {"[::1]:8080", 200},
        {"scanner.home.arpa", 200},
        {"Scanner.Home.Arpa:80", 200},
        {"evil.example", 421},
        {"evil.example:8080", 421},
        {"localhost.evil.example", 421},
        {"scanner.home.arpa.evil.example", 421},
        {"192.168.1.20", 421},  // not the address it listens on
        {"", 421},
        {nullptr, 421},
    };
    for (const Case& k : cases) {
        std::string request = "GET /api/status HTTP/1.1\r\n";
        if (k.host) request += std::string("Host: ") + k.host + "\r\n";
        request += "Connection: close\r\n\r\n";
        EXPECT_EQ(statusOf(rawExchange(port, request)), k.status) << (k.host ? k.host : "none");
    }
}

TEST(WebHostNames, AServerOnEveryAddressTakesAnyAddressButNoForeignName) {
    EXPECT_TRUE(hostAllowed("192.168.1.20:8080", "0.0.0.0", {}));
    EXPECT_TRUE(hostAllowed("[fe80::1]:8080", "::", {}));
    EXPECT_TRUE(hostAllowed("192.168.1.20", "192.168.1.20", {}));
    EXPECT_FALSE(hostAllowed("192.168.1.21", "192.168.1.20", {}));
    EXPECT_FALSE(hostAllowed("evil.example", "0.0.0.0", {}));
    EXPECT_FALSE(hostAllowed("[::1", "0.0.0.0", {}));
}

TEST_F(WebGuard, OnlyBearerAndTheTokenItselfAreAccepted) {
    start({});
    const std::string body = R"({"kind":"group","id":257})";
    struct Case {
        std::string header;
        int status;
    } cases[] = {
        {"Bearer sekrit", 200},
        {"sekrit", 401},
        {"bearer sekrit", 401},
        {"Bearer  sekrit", 401},
        {"Basic sekrit", 401},
        {std::string("Bearer sekrit\0", 14), 401},
        {std::string("Bearer sekrit\0x", 15), 401},
        {"Bearer ", 401},
    };
    for (const Case& k : cases) {
        std::string request = "POST /api/hold HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        request += "Authorization: " + k.header + "\r\n";
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        EXPECT_EQ(statusOf(rawExchange(server->port(), request)), k.status)
            << "\"" << k.header << "\" (" << k.header.size() << " bytes)";
    }
}

TEST_F(WebGuard, DesignationEditsOutOfTheirRangesAreRefused) {
    start({});
    struct Case {
        const char* body;
        int status;
        const char* says;
    } cases[] = {
        {R"({"kind":"group","id":2,"prio":99,"color":63})", 200, "done"},
        {R"({"kind":"group","id":2,"prio":0,"color":0})", 200, "done"},
        {R"({"kind":"group","id":2,"prio":100})", 400, "prio is 0 to 99"},
        {R"({"kind":"group","id":2,"prio":255})", 400, "prio is 0 to 99"},
        {R"({"kind":"group","id":2,"color":64})", 400, "color is 0 to 63"},
        {R"({"kind":"group","id":2,"color":-1})", 400, "color is 0 to 63"},
    };
    for (const Case& k : cases) {
        httplib::Headers h{{"Authorization", "Bearer sekrit"}};
        auto r = client().Post("/api/designation", h, k.body, "application/json");
        ASSERT_TRUE(r) << k.body;
        EXPECT_EQ(r->status, k.status) << k.body;
        if (k.status != 200) {
            EXPECT_NE(r->body.find(k.says), std::string::npos) << r->body;
        }
    }
}

TEST_F(WebGuard, ARecordingIsServedWholeInPieces) {
    start({});
    const std::string dir = makeTempDir();
    const std::string path = dir + "/call.wav";
    std::string data(1'000'003, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 9));
    std::ofstream(path, std::ios::binary) << data;
    server->setRecordingLookup([&](const std::string& id) -> std::optional<std::string> {
        if (id == "call.wav") return path;
        if (id == "folder") return dir;
        return std::nullopt;
    });
    auto r = client().Get("/recordings/call.wav");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "audio/wav");
    EXPECT_EQ(r->body.size(), data.size());
    EXPECT_TRUE(r->body == data) << "the pieces were not put together as the file";
    EXPECT_EQ(client().Get("/recordings/folder")->status, 404);
}

// Work that holds a thread (writing a database page, sending a recording) is
// bounded: beyond the bound a request is refused at once, with Retry-After,
// instead of waiting in the server's queue where it would keep the page waiting.
TEST_F(WebGuard, ListPagesBeyondTheirBoundAreRefusedAtOnce) {
    WebServerConfig c;
    c.maxListPages = 1;
    // No copy is ever made while the main thread is held: a page waits for one.
    stopMain = true;
    start(c);
    mainThread.join();
    // Two pages at once: one waits (for 2 s) for a copy, the other is refused.
    std::string answers[2];
    std::thread pages[2];
    for (int i = 0; i < 2; ++i)
        pages[i] = std::thread([&, i] {
            answers[i] = rawExchange(server->port(),
                                     "GET /api/radios HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                     "Connection: close\r\n\r\n");
        });
    for (auto& t : pages) t.join();
    const bool firstWaited = answers[0].find("still being read") != std::string::npos;
    const std::string& waited = answers[firstWaited ? 0 : 1];
    const std::string& refused = answers[firstWaited ? 1 : 0];
    EXPECT_NE(waited.find("still being read"), std::string::npos) << waited;
    EXPECT_EQ(statusOf(refused), 503) << refused;
    EXPECT_NE(refused.find("other lists"), std::string::npos) << refused;
    EXPECT_NE(refused.find("Retry-After: 1"), std::string::npos) << refused;
    // The place is given back: with the main thread's copy the next page is written.
    stopMain = false;
    mainThread = std::thread([this] {
        while (!stopMain) {
            hub.database().step(groups, radios);
            std::this_thread::sleep_for(1ms);
        }
    });
    auto after = client().Get("/api/groups");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200) << after->body;
}

TEST_F(WebGuard, DownloadsBeyondTheirBoundAreRefusedAtOnce) {
    WebServerConfig c;
    c.maxDownloads = 1;
    start(c);
    const std::string dir = makeTempDir();
    const std::string path = dir + "/call.wav";
    // Far more than the sockets' buffers hold, so a client that does not read
    // keeps its download open.
    const std::string data(16 << 20, 'a');
    std::ofstream(path, std::ios::binary) << data;
    server->setRecordingLookup(
        [&](const std::string&) -> std::optional<std::string> { return path; });
    int stalled = connectFrom("127.0.0.5", server->port());
    ASSERT_GE(stalled, 0);
    int small = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const std::string request = "GET /recordings/call.wav HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    send(stalled, request.data(), request.size(), MSG_NOSIGNAL);
    // Its first bytes come once the server has taken it.
    pollfd p{stalled, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    auto refused = client().Get("/recordings/call.wav");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_NE(refused->body.find("too many recordings"), std::string::npos) << refused->body;
    EXPECT_EQ(refused->get_header_value("Retry-After"), "1");
    // The stalled client goes: its place is given back.
    close(stalled);
    int status = 0;
    std::size_t size = 0;
    for (int i = 0; i < 100 && status != 200; ++i) {
        auto r = client().Get("/recordings/call.wav");
        ASSERT_TRUE(r);
        status = r->status;
        size = r->body.size();
        if (status != 200) std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(status, 200);
    EXPECT_EQ(size, data.size());
    std::filesystem::remove_all(dir);
}

TEST_F(WebGuard, ASecondServerCannotShareThePort) {
    start({});
    WebHub otherHub;
    WebActionQueue otherActions;
    WebServerConfig c;
    c.port = server->port();
    WebServer second(otherHub, otherActions, c);
    std::string error;
    EXPECT_FALSE(second.start(error)) << "two servers answer on one port";
    EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

// The lists come from the copy the main thread makes in steps: a page is at
// most 1000 entries, the next one starts after the last id given.
TEST_F(WebGuard, DatabaseListsComeInBoundedPagesFromTheCopy) {
    const std::string dir = makeTempDir();
    std::ofstream(dir + "/none.txt") << "";
    DesigList list((dir + "/none.txt").c_str());
    for (DesigId id = 1; id <= 2500; ++id) {
        Designation* d = list.findOrCreate(id * 37, 0);
        std::snprintf(d->title, sizeof d->title, "unit %u", id);
        d->prio = static_cast<std::uint8_t>(id % 100);
    }
    radios = &list;
    start({});
    auto first = client().Get("/api/radios");
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200) << first->body;
    Json a = Json::parse(first->body);
    EXPECT_EQ(a["total"], 2500);
    ASSERT_EQ(a["items"].size(), 1000u);
    EXPECT_EQ(a["items"][0]["id"], 37);
    EXPECT_EQ(a["items"][0]["title"], "unit 1");
    EXPECT_EQ(a["next"], 1000 * 37);
    std::size_t seen = a["items"].size();
    Json page = a;
    while (!page["next"].is_null()) {
        auto r = client().Get(("/api/radios?after=" + page["next"].dump()).c_str());
        ASSERT_TRUE(r);
        page = Json::parse(r->body);
        EXPECT_GT(page["items"][0]["id"].get<DesigId>(), 1000u * 37);
        seen += page["items"].size();
    }
    EXPECT_EQ(seen, 2500u);
    Json few = Json::parse(client().Get("/api/radios?after=74&limit=2")->body);
    ASSERT_EQ(few["items"].size(), 2u);
    EXPECT_EQ(few["items"][0]["id"], 111);
    // No group list: an empty one, not an error.
    Json none = Json::parse(client().Get("/api/groups")->body);
    EXPECT_EQ(none["total"], 0);
    for (const char* bad : {"/api/radios?limit=0", "/api/radios?limit=1001", "/api/radios?after=-1",
                            "/api/radios?after=4294967296", "/api/radios?after=x"})
        EXPECT_EQ(client().Get(bad)->status, 400) << bad;
    stopMain = true;
    mainThread.join();
}

}  // namespace
