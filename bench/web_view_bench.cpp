// The web view with 20 pages open: how long an event takes to reach every page,
// and what the view costs the main thread per event and per screen snapshot.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "full_system.h"
#include "output/events.h"
#include "output/web_view.h"
#include "platform/console.h"
#include "scanner/scanner.h"
#include "trunk/channel_record.h"
#include "trunk/trunk_sys.h"
#include "ui/scrlog.h"

__attribute__((weak)) void handleKey() {}
__attribute__((weak)) void showMainMenu(int) {}

namespace {

constexpr int kPages = 20;

// A page's event stream: counts the events whose marker it has seen.
struct Page {
    explicit Page(int port) {
        thread = std::thread([this, port] {
            // Reconnects as a browser's EventSource does.
            while (!stop.load()) {
                httplib::Client c("127.0.0.1", port);
                c.set_read_timeout(30, 0);
                auto r = c.Get("/events", [this](const char* data, std::size_t n) {
                    std::string_view text(data, n);
                    std::size_t at = 0;
                    int seen = 0;
                    while ((at = text.find("MARK-", at)) != std::string_view::npos) {
                        ++seen;
                        at += 5;
                    }
                    if (seen) {
                        got.fetch_add(seen);
                        std::lock_guard lock(*mutex);
                        changed->notify_all();
                    }
                    return !stop.load();
                });
                if (!stop.load()) {
                    std::fprintf(stderr, "a page's stream ended: %s\n",
                                 r ? std::to_string(r->status).c_str()
                                   : httplib::to_string(r.error()).c_str());
                    ++reconnects;
                }
            }
        });
    }
    std::atomic<int> got{0};
    std::atomic<int> reconnects{0};
    std::atomic<bool> stop{false};
    std::mutex* mutex = nullptr;
    std::condition_variable* changed = nullptr;
    std::thread thread;
};

// The system, and its web view on a free loopback port.
struct Fixture {
    Fixture() {
        std::string error;
        view = WebView::open("127.0.0.1:" + std::to_string(freePort()), "bench", error);
        if (!view) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
    }
    ~Fixture() { view.reset(); }
    static int freePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            std::abort();
        close(fd);
        return ntohs(a.sin_port);
    }
    int port() const {
        const std::string url = view->url();
        return std::stoi(url.substr(url.rfind(':') + 1));
    }
    bench::FullSystem system;
    std::unique_ptr<WebView> view;
};

event::CallStart aCall(std::int64_t mark) {
    event::CallStart e;
    e.call.lcn = 2;
    e.call.frequencyHz = 851512500;
    e.call.destination = event::Id{0x101, 'G', "FIRE DISPATCH"};
    e.call.caller = event::Id{0x3003, 'I', "MARK-UNIT 7"};
    e.call.startMs = mark;
    return e;
}

// From the main thread's call of the sink to the event on all 20 pages.
void BM_EventToTwentyPages(benchmark::State& state) {
    Fixture f;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Page>> pages;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(std::make_unique<Page>(f.port()));
        pages.back()->mutex = &mutex;
        pages.back()->changed = &changed;
    }
    // Every page has its stream open once a first event reaches them all.
    std::int64_t mark = 0;
    auto sendAndWait = [&] {
        ++mark;
        f.view->callStart(event::Header{}, aCall(mark));
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            for (auto& p : pages)
                if (p->got.load() < mark) return false;
            return true;
        });
    };
    while (!sendAndWait()) {
        for (auto& p : pages) p->got = static_cast<int>(mark);
    }
    for (auto _ : state) {
        if (!sendAndWait()) state.SkipWithError("a page missed an event");
    }
    for (auto& p : pages) p->stop = true;
    f.view->callStart(event::Header{}, aCall(++mark));
    for (auto& p : pages) p->thread.join();
    state.SetLabel("20 pages open");
}
BENCHMARK(BM_EventToTwentyPages)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What the main thread pays for one call event (start and end) with 20 pages open.
void BM_MainThreadPerCall(benchmark::State& state) {
    Fixture f;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::unique_ptr<Page>> pages;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(std::make_unique<Page>(f.port()));
        pages.back()->mutex = &mutex;
        pages.back()->changed = &changed;
    }
    std::int64_t mark = 0;
    for (auto _ : state) {
        event::CallStart s = aCall(++mark);
        f.view->callStart(event::Header{}, s);
        event::CallEnd e;
        e.call = s.call;
        e.durationMs = 4200;
        f.view->callEnd(event::Header{}, e);
    }
    for (auto& p : pages) p->stop = true;
    f.view->callStart(event::Header{}, aCall(++mark));
    for (auto& p : pages) p->thread.join();
}
BENCHMARK(BM_MainThreadPerCall)->Unit(benchmark::kMicrosecond);

// A screen change: the header and 28 channel lines published.
void BM_MainThreadSnapshot(benchmark::State& state) {
    Fixture f;
    bool flip = false;
    for (auto _ : state) {
        screen().put(6, 1, (flip = !flip) ? 'c' : 'C', 7);  // a change the pages are sent
        f.view->publishNow();
    }
}
BENCHMARK(BM_MainThreadSnapshot)->Unit(benchmark::kMicrosecond);

// A pass with nothing new: what every idle pass costs.
void BM_MainThreadIdlePass(benchmark::State& state) {
    Fixture f;
    f.view->service();
    for (auto _ : state) f.view->service();
}
BENCHMARK(BM_MainThreadIdlePass);

}  // namespace
