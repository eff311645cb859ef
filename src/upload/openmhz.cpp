#include "upload/openmhz.h"

#include <nlohmann/json.hpp>

#include "upload/upload_form.h"

namespace {

// OpenMHz answers every refusal with a 500: these are its final words.
const char* const kFinal[] = {"API Keys do not match", "ShortName does not exist",
                              "invalid filename", "Talkgroup does not exist",
                              "Error parsing sourcelist"};

class OpenMhz : public UploadService {
  public:
    explicit OpenMhz(OpenMhzTarget t) : target_(std::move(t)) {
        while (!target_.system.empty() && target_.system.back() == '/') target_.system.pop_back();
    }
    const char* name() const override { return "openmhz"; }
    std::vector<std::string> formats() const override { return {"m4a", "mp3"}; }

    UploadOutcome send(const UploadJob& job, const HttpClient& http) override {
        const UploadCall& c = job.call;
        const std::int64_t start = c.startMs / 1000;
        const double seconds = audioSeconds(c);
        std::vector<FormPart> form;
        auto value = [&](const char* n, const std::string& v) {
            form.push_back(FormPart::text(n, v));
        };
        form.push_back(
            FormPart::attached("call", job.audio, uploadName(job), audioMediaType(job.audio)));
        value("freq", std::to_string(c.frequencyHz));
        value("start_time", std::to_string(start));
        value("stop_time", std::to_string(start + static_cast<std::int64_t>(seconds + 0.5)));
        value("call_length", std::to_string(seconds));
        value("talkgroup_num", std::to_string(c.destination));
        value("emergency", c.emergency ? "1" : "0");
        value("api_key", target_.key);
        value("patch_list", c.kind == 'P' ? "[" + std::to_string(c.destination) + "]" : "[]");
        nlohmann::json sources = nlohmann::json::array();
        if (c.caller) sources.push_back({{"pos", 0}, {"src", c.caller}});
        value("source_list", sources.dump());
        value("error_count", "0");
        value("spike_count", "0");
        const HttpAnswer a = http.postForm(target_.system + "/upload", form);
        UploadOutcome o = outcomeOf(a);
        if (o.result == UploadResult::retry && a.reached && a.status == 500)
            for (const char* f : kFinal)
                if (a.body.find(f) != std::string::npos) o.result = UploadResult::refused;
        return o;
    }

  private:
    // Its file name says the audio's kind: the server takes .m4a or .mp3.
    static std::string uploadName(const UploadJob& job) {
        const std::string name = baseName(job.call.recording);
        const std::string ext = job.audio.substr(job.audio.rfind('.'));
        return name.substr(0, name.rfind('.')) + ext;
    }
    OpenMhzTarget target_;
};

}  // namespace

std::unique_ptr<UploadService> openMhzService(OpenMhzTarget target) {
    return std::make_unique<OpenMhz>(std::move(target));
}
