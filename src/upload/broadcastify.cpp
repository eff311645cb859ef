#include "upload/broadcastify.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "output/json_events.h"
#include "upload/upload_form.h"

namespace {

// The call as trunk-recorder's call JSON gives it (the metadata the service reads).
std::string metadata(const UploadCall& c) {
    const std::int64_t start = c.startMs / 1000;
    const double seconds = audioSeconds(c);
    nlohmann::ordered_json j = {
        {"freq", c.frequencyHz},
        {"start_time", start},
        {"stop_time", start + static_cast<std::int64_t>(std::llround(seconds))},
        {"emergency", c.emergency ? 1 : 0},
        {"encrypted", 0},
        {"call_length", static_cast<long long>(std::llround(seconds))},
        {"talkgroup", c.destination},
        {"talkgroup_tag", c.destinationTitle},
        {"audio_type", c.digital ? "digital" : "analog"},
        {"short_name", systemText(c.system)},
        {"freqList", nlohmann::ordered_json::array({{{"freq", c.frequencyHz},
                                                     {"time", start},
                                                     {"pos", 0},
                                                     {"len", seconds},
                                                     {"error_count", 0},
                                                     {"spike_count", 0}}})},
        {"srcList", nlohmann::ordered_json::array()},
    };
    if (c.caller)
        j["srcList"].push_back({{"src", c.caller},
                                {"time", start},
                                {"pos", 0},
                                {"emergency", c.emergency ? 1 : 0},
                                {"signal_system", ""},
                                {"tag", c.callerTitle}});
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

class Broadcastify : public UploadService {
  public:
    explicit Broadcastify(BroadcastifyTarget t) : target_(std::move(t)) {}
    const char* name() const override { return "broadcastify"; }
    std::vector<std::string> formats() const override { return {"m4a", "mp3"}; }

    UploadOutcome send(const UploadJob& job, const HttpClient& http) override {
        std::vector<FormPart> form;
        FormPart meta = FormPart::text("metadata", metadata(job.call));
        meta.fileName = "call_meta.json";
        meta.type = "application/json";
        form.push_back(meta);
        form.push_back(FormPart::text("callDuration", std::to_string(audioSeconds(job.call))));
        form.push_back(FormPart::text("systemId", std::to_string(target_.system)));
        form.push_back(FormPart::text("apiKey", target_.key));
        const HttpAnswer a = http.postForm(target_.url, form);
        UploadOutcome o = outcomeOf(a);
        if (o.result != UploadResult::accepted) return o;
        // "0 <address>", or "1 <why>".
        std::string answer = a.body.substr(0, a.body.find_first_of("\r\n"));
        const std::size_t space = answer.find(' ');
        const std::string code = answer.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : answer.substr(space + 1);
        o.detail = answerText(a);
        if (code == "1" && rest.rfind("SKIPPED", 0) == 0) return {UploadResult::accepted, o.detail};
        if (code == "1" && rest.rfind("REJECTED", 0) == 0) return {UploadResult::refused, o.detail};
        if (code != "0" || rest.rfind("http", 0) != 0) return {UploadResult::retry, o.detail};
        // The address came from the server: only http(s), as every request here.
        const HttpAnswer put = http.putFile(rest, job.audio, audioMediaType(job.audio));
        UploadOutcome p = outcomeOf(put);
        // A refused PUT (an address that expired) is tried again from the first step.
        if (p.result == UploadResult::refused) p.result = UploadResult::retry;
        return p;
    }

  private:
    BroadcastifyTarget target_;
};

}  // namespace

std::unique_ptr<UploadService> broadcastifyService(BroadcastifyTarget target) {
    return std::make_unique<Broadcastify>(std::move(target));
}
