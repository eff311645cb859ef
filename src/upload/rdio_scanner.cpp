#include "upload/rdio_scanner.h"

#include <nlohmann/json.hpp>

#include "output/json_events.h"
#include "upload/upload_form.h"

namespace {

class RdioScanner : public UploadService {
  public:
    explicit RdioScanner(RdioTarget t) : target_(std::move(t)) {
        while (!target_.server.empty() && target_.server.back() == '/') target_.server.pop_back();
    }
    const char* name() const override { return "rdio-scanner"; }

    UploadOutcome send(const UploadJob& job, const HttpClient& http) override {
        const UploadCall& c = job.call;
        const std::string fileName = baseName(c.recording);
        const std::string type = audioMediaType(job.audio);
        const double seconds = audioSeconds(c);
        std::vector<FormPart> form;
        auto value = [&](const char* name, const std::string& v) {
            form.push_back(FormPart::text(name, v));
        };
        form.push_back(FormPart::attached("audio", job.audio, fileName, type));
        value("audioName", fileName);
        value("audioType", type);
        value("dateTime", isoTimeMs(c.startMs));
        // Milliseconds: what its duplicate detection compares best.
        value("timestamp", std::to_string(c.startMs));
        nlohmann::json frequencies = nlohmann::json::array();
        if (c.frequencyHz) {
            value("frequency", std::to_string(c.frequencyHz));
            frequencies.push_back({{"freq", c.frequencyHz},
                                   {"pos", 0},
                                   {"len", seconds},
                                   {"errorCount", 0},
                                   {"spikeCount", 0}});
        }
        value("frequencies", frequencies.dump());
        value("key", target_.key);
        value("patches", "[]");
        value("site", std::to_string(c.site));
        nlohmann::json sources = nlohmann::json::array();
        nlohmann::json units = nlohmann::json::array();
        if (c.caller) {
            value("source", std::to_string(c.caller));
            sources.push_back({{"pos", 0}, {"src", c.caller}});
            nlohmann::json unit = {{"id", c.caller}, {"offset", 0}};
            if (!c.callerTitle.empty()) unit["label"] = c.callerTitle;
            units.push_back(unit);
        }
        value("sources", dump(sources));
        value("system", std::to_string(target_.system));
        value("systemLabel", "EDACS " + systemText(c.system));
        value("talkgroup", std::to_string(c.destination));
        if (!c.destinationTitle.empty()) {
            value("talkgroupLabel", c.destinationTitle);
            value("talkgroupName", c.destinationTitle);
        }
        value("units", dump(units));
        return outcomeOf(http.postForm(target_.server + "/api/call-upload", form));
    }

  private:
    static std::string dump(const nlohmann::json& j) {
        return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    RdioTarget target_;
};

}  // namespace

std::unique_ptr<UploadService> rdioScannerService(RdioTarget target) {
    return std::make_unique<RdioScanner>(std::move(target));
}
