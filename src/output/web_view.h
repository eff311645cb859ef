// The main thread's side of the web view: it turns a snapshot of the model
// (trunk/model_snapshot.h) and the screen into what the pages show (the header,
// the channel lines as the terminal draws them, calls and log entries) and hands
// the pages' actions to runWebAction on the main thread. The server's threads see
// the WebHub alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "output/event_bus.h"
#include "output/live_mp3.h"
#include "output/web_actions.h"
#include "output/web_hub.h"
#include "output/web_service.h"
#include "trunk/model_snapshot.h"

class WebView : public EventSink {
  public:
    // TRACKHTTP and TRACKHTTPTOKEN as given. Null with the reason when the
    // server cannot start (a bad address, a port in use, no token where one is needed).
    // `hostNames` (TRACKHTTPHOSTS): names besides the address and localhost
    // that requests may give as their Host, separated by commas.
    static std::unique_ptr<WebView> open(const std::string& listen, const std::string& token,
                                         std::string& error, const std::string& hostNames = {});
    ~WebView() override;

    // Each main-loop pass: carries out waiting actions and, when the screen
    // changed, publishes the header and the channel lines (at most every 100 ms).
    void service();

    // Publishes the header and the channel lines now, whatever changed.
    void publishNow() { publish(); }

    // The address pages open, and the token actions need.
    std::string url() const;
    const std::string& token() const { return token_; }
    WebHub& hub() { return hub_; }

    // What the pages add to their history and log.
    void callStart(const event::Header& h, const event::CallStart& e) override;
    void callUpdate(const event::Header& h, const event::CallUpdate& e) override;
    void callEnd(const event::Header& h, const event::CallEnd& e) override;
    void affiliation(const event::Header& h, const event::Affiliation& e) override;
    void patch(const event::Header& h, const event::Patch& e) override;
    void site(const event::Header& h, const event::Site& e) override;

  private:
    WebView(const WebServerConfig& config, const WebModule& module);
    // A recording the pages may fetch, by the id their call record gives (server threads).
    std::optional<std::string> recordingPath(const std::string& id) const;
    void publish();

    WebHub hub_;
    LiveMp3 live_;  // /live.mp3, outliving the server
    WebActionQueue actions_;
    std::unique_ptr<WebService> server_;
    std::string host_;
    std::string token_;
    std::uint64_t shownGeneration_ = ~0ull;
    std::chrono::steady_clock::time_point lastPublish_{};
    std::string siteText_;
    ModelSnapshot model_;  // kept to reuse its storage
    event::Header last_;   // the system and site of the latest event
    mutable std::mutex recordingsMutex_;
    std::map<std::string, std::string> recordings_;  // id -> path
    std::deque<std::string> recordingOrder_;
};
