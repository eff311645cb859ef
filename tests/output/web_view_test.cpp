// The program's web view as the program opens it (WebView::open, a real server
// on 127.0.0.1): where it refuses to start, and what of the disk it serves.
#include "output/web_view.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "support/loopback.h"
#include "support/test_support.h"

namespace {

TEST(WebViewOpen, AViewOnEveryAddressWithoutATokenDoesNotStart) {
    for (const std::string host : {"0.0.0.0", "[::]", "192.168.1.20"}) {
        std::string error;
        const std::string listen = host + ":" + std::to_string(loopback::freePort());
        auto view = WebView::open(listen, "", error);
        EXPECT_EQ(view, nullptr) << listen << " started without a token";
        EXPECT_NE(error.find("needs TRACKHTTPTOKEN"), std::string::npos) << error;
    }
    // On loopback a random token is made. (With a token it starts on any
    // address; the tests listen on loopback only.)
    std::string error;
    auto loop = WebView::open(std::to_string(loopback::freePort()), "", error);
    ASSERT_NE(loop, nullptr) << error;
    EXPECT_EQ(loop->token().size(), 32u);
}

// The folder holds other files, and recordings of calls the view never heard
// of: only the recordings its calls named are served.
TEST(WebViewRecordings, OnlyWhatACallNamedIsServedThoughOthersExist) {
    const std::string dir = makeTempDir();
    for (const char* name : {"named.wav", "other.wav", "notes.json"})
        std::ofstream(dir + "/" + name) << "data of " << name;
    std::string error;
    auto view = WebView::open(std::to_string(loopback::freePort()), "tok", error);
    ASSERT_NE(view, nullptr) << error;
    event::Header h;
    event::CallEnd e;
    e.call.lcn = 2;
    e.recording = dir + "/named.wav";
    view->callEnd(h, e);
    event::CallEnd silent;
    silent.call.lcn = 3;
    view->callEnd(h, silent);

    const std::string url = view->url();
    httplib::Client c("127.0.0.1", std::stoi(url.substr(url.rfind(':') + 1)));
    auto named = c.Get("/recordings/named.wav");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->status, 200);
    EXPECT_EQ(named->body, "data of named.wav");
    for (const char* other : {"/recordings/other.wav", "/recordings/notes.json"}) {
        auto r = c.Get(other);
        ASSERT_TRUE(r) << other;
        EXPECT_EQ(r->status, 404) << other << " exists but no call named it";
    }
}

}  // namespace
