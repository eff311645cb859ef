// What the web view publishes of the model: each channel line's state, ids and
// rank, and the header's system and control channel, as the model stands.
#include <nlohmann/json.hpp>

#include "output/web_view.h"
#include "support/loopback.h"
#include "trunk/tracking_fixture.h"

namespace {

using Json = nlohmann::json;

class WebViewModel : public TrackingTest {
  protected:
    void SetUp() override {
        TrackingTest::SetUp();
        std::string error;
        view = WebView::open(std::to_string(loopback::freePort()), "tok", error);
        ASSERT_NE(view, nullptr) << error;
    }
    void TearDown() override {
        view.reset();
        TrackingTest::TearDown();
    }
    Json channels() {
        view->publishNow();
        return Json::parse(view->hub().channels());
    }
    std::unique_ptr<WebView> view;
};

TEST_F(WebViewModel, EachLineWithItsCallIdsAndRank) {
    useChannels({{1, "851.0125"}, {2, "852.5000"}, {3, "853.0000"}, {4, "854.0000"}});
    group(0x0210, "FIRE DISPATCH", 5, 12);
    radioId(0x0101, "ENGINE 5");
    radioId(0x0456, "CHIEF");
    sys->noteControlChannel(1);
    sys->groupCall(2, 0x0210, 0x0101, 0);
    sys->individualCall(3, 0x0456, 0x0789, 0, 0, 0);  // an id is on one line only
    upkeep();                                         // the lines drawn
    sys->channels[1].monitored = 1;

    const Json c = channels();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0]["state"], "control");
    EXPECT_EQ(c[0]["lcn"], 1);
    EXPECT_EQ(c[0]["frequency"], "851.0125");
    EXPECT_TRUE(c[0]["priority"].is_null());
    EXPECT_TRUE(c[0]["group"].is_null());

    const Json& g = c[1];
    EXPECT_EQ(g["state"], "active");
    EXPECT_EQ(g["followed"], true);
    EXPECT_EQ(g["priority"], 5);
    EXPECT_EQ(g["group"]["id"], 0x0210);
    EXPECT_EQ(g["group"]["title"], "FIRE DISPATCH");
    EXPECT_EQ(g["group"]["color"], 12);
    EXPECT_EQ(g["group"]["kind"], "G");
    EXPECT_EQ(g["radio"]["id"], 0x0101);  // the caller
    EXPECT_EQ(g["radio"]["title"], "ENGINE 5");
    EXPECT_EQ(g["patch"], false);
    // The line as the terminal draws it.
    EXPECT_NE(g["row"].get<std::string>().find("FIRE DISPATCH"), std::string::npos);

    const Json& i = c[2];
    EXPECT_EQ(i["state"], "active");
    EXPECT_EQ(i["followed"], false);
    EXPECT_TRUE(i["group"].is_null());  // an individual call names its radio
    EXPECT_EQ(i["radio"]["id"], 0x0456);
    EXPECT_EQ(i["radio"]["kind"], "I");

    EXPECT_EQ(c[3]["state"], "idle");
    EXPECT_TRUE(c[3]["radio"].is_null());
}

TEST_F(WebViewModel, TheHeaderNamesTheControlChannelAndNoSystemBeforeOneIsHeard) {
    useChannels({{1, "851.0125"}, {2, "852.5000"}});
    sys->noteControlChannel(2);
    view->publishNow();
    const Json s = Json::parse(view->hub().status());
    EXPECT_TRUE(s["system"].is_null());  // the placeholder
    EXPECT_EQ(s["control"]["lcn"], 2);
    EXPECT_EQ(s["control"]["frequency"], "852.5000");

    TrunkSys* kept = trunkSys;
    trunkSys = nullptr;  // inside a system change
    view->publishNow();
    trunkSys = kept;
    const Json none = Json::parse(view->hub().status());
    EXPECT_FALSE(none.contains("system"));
    EXPECT_FALSE(none.contains("control"));
    EXPECT_TRUE(Json::parse(view->hub().channels()).empty());
}

}  // namespace
