// The web view's HTTP server as the program sees it. The server (web_server.h,
// on cpp-httplib, which brings OpenSSL, zlib and brotli along) is built into a
// module of its own, callhound-web.so, opened only when TRACKHTTP asks for the
// web view: a run without it never loads those libraries.
#pragma once

#include <memory>
#include <string>

#include "output/web_server.h"

class WebService {
  public:
    virtual ~WebService() = default;
    virtual bool start(std::string& error) = 0;
    virtual void stop() = 0;
    virtual int port() const = 0;
    virtual void setRecordingLookup(WebServer::RecordingLookup lookup) = 0;
};

// What the module offers: the server and the address checks it is built with.
struct WebModule {
    WebService* (*make)(WebHub& hub, WebActionQueue& actions, const WebServerConfig& config);
    bool (*parseListenAddress)(const std::string& text, std::string& host, int& port,
                               std::string& error);
    bool (*isLoopbackHost)(const std::string& host);
    std::string (*randomToken)();
};

// The module, opened on the first call (beside the program, or where it is
// installed); null with `error` naming what to install when it cannot be.
const WebModule* webModule(std::string& error);

// The module's one entry point.
extern "C" const WebModule* callhoundWebModule();
