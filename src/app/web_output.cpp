#include "app/web_output.h"

#include <cstdio>
#include <memory>

#include "output/web_view.h"
#include "startup/linux_settings.h"

namespace {

std::unique_ptr<WebView> view;

}  // namespace

std::string openWebOutput(const Settings& s) {
    view.reset();
    if (s.httpListen.empty()) return {};
    std::string error;
    view = WebView::open(s.httpListen, s.httpToken, error, s.httpHosts);
    if (!view) return error;
    if (s.httpToken.empty())
        std::fprintf(stderr,
                     "callhound: web view at %s#token=%s (the token allows holds and edits)\n",
                     view->url().c_str(), view->token().c_str());
    else
        std::fprintf(stderr, "callhound: web view at %s\n", view->url().c_str());
    return {};
}

void webOutputPass() {
    if (view) view->service();
}

void closeWebOutput() {
    view.reset();
}
