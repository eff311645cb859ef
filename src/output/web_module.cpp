// The entry point of callhound-web.so: the web server behind WebService. Built
// into the module only (CMakeLists.txt), never into the program.
#include "output/web_server.h"
#include "output/web_service.h"

namespace {

class Service : public WebService {
  public:
    Service(WebHub& hub, WebActionQueue& actions, const WebServerConfig& config)
        : server_(hub, actions, config) {}
    bool start(std::string& error) override { return server_.start(error); }
    void stop() override { server_.stop(); }
    int port() const override { return server_.port(); }
    void setRecordingLookup(WebServer::RecordingLookup lookup) override {
        server_.setRecordingLookup(std::move(lookup));
    }

  private:
    WebServer server_;
};

WebService* make(WebHub& hub, WebActionQueue& actions, const WebServerConfig& config) {
    return new Service(hub, actions, config);
}

}  // namespace

extern "C" const WebModule* callhoundWebModule() {
    static const WebModule m{make, parseListenAddress, isLoopbackHost, randomToken};
    return &m;
}
