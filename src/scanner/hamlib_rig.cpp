#include "scanner/hamlib_rig.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#ifdef CALLHOUND_HAVE_HAMLIB
#include <hamlib/rig.h>

#include "scanner/hamlib_api.h"
#endif

namespace {

constexpr int kNetworkRigctl = 2;

long positiveSetting(const std::string& text, long fallback) {
    if (text.empty()) return fallback;
    long n = std::strtol(text.c_str(), nullptr, 10);
    return n > 0 ? n : fallback;
}

}  // namespace

HamlibConfig hamlibConfigFrom(const std::string& model, const std::string& device, double rate) {
    HamlibConfig c;
    c.model = static_cast<int>(positiveSetting(model, kNetworkRigctl));
    if (!device.empty())
        c.device = device;
    else if (c.model == kNetworkRigctl)
        c.device = "localhost:4532";
    c.baud = rate > 0.0 ? static_cast<int>(rate) : 0;
    return c;
}

#ifdef CALLHOUND_HAVE_HAMLIB

namespace {

// Hamlib writes its diagnostics to standard error, which would tear the screen.
int swallowDebug(enum rig_debug_level_e, rig_ptr_t, const char*, va_list) {
    return 0;
}

void quietHamlib() {
    static std::once_flag once;
    std::call_once(once, [] {
        hamlib().rig_set_debug(RIG_DEBUG_NONE);
        hamlib().rig_set_debug_callback(swallowDebug, nullptr);
    });
}

std::string errorText(int code) {
    static const char* const kTexts[] = {
        "done",
        "invalid parameter",
        "invalid configuration",
        "out of memory",
        "not implemented",
        "timed out",
        "I/O error",
        "internal Hamlib error",
        "protocol error",
        "rejected by the rig",
        "argument truncated",
        "not available",
        "VFO not targetable",
        "bus error",
        "bus collision",
        "invalid argument",
        "invalid VFO",
        "argument out of range",
        "deprecated",
        "security error",
        "rig not powered on",
    };
    int n = code < 0 ? -code : code;
    if (n < static_cast<int>(sizeof kTexts / sizeof kTexts[0])) return kTexts[n];
    return "Hamlib error " + std::to_string(n);
}

// Errors after which the rig cannot be trusted to hear anything: close it and
// open it again later. The others concern only the one command.
bool linkLost(int code) {
    switch (-code) {
        case RIG_ETIMEOUT:
        case RIG_EIO:
        case RIG_EPROTO:
        case RIG_BUSERROR:
        case RIG_BUSBUSY:
        case RIG_EPOWER:
        case RIG_EINTERNAL:
            return true;
        default:
            return false;
    }
}

RigResult classify(int code, std::string& error) {
    if (code == RIG_OK) return RigResult::Done;
    error = errorText(code);
    if (linkLost(code)) return RigResult::Lost;
    if (-code == RIG_ENAVAIL || -code == RIG_ENIMPL) return RigResult::Unsupported;
    return RigResult::Rejected;
}

class HamlibRig : public RigLink {
  public:
    explicit HamlibRig(const HamlibConfig& c) : config_(c) {}
    ~HamlibRig() override { close(); }

    bool open(std::string& error) override {
        if (hamlibApi(error) == nullptr) return false;
        quietHamlib();
        close();
        rig_ = hamlib().rig_init(static_cast<rig_model_t>(config_.model));
        if (rig_ == nullptr) {
            error = "Hamlib has no rig model " + std::to_string(config_.model);
            return false;
        }
        if (!config_.device.empty()) setConf("rig_pathname", config_.device);
        if (config_.baud > 0) setConf("serial_speed", std::to_string(config_.baud));
        if (config_.model == kNetworkRigctl) {
            // rigctld does its own retries with the radio; a server that does not
            // answer within a second has stopped.
            setConf("timeout", "1000");
            setConf("retry", "0");
        }
        errno = 0;
        int e = hamlib().rig_open(rig_);
        if (e == RIG_OK) return true;
        // An open that failed at the device or the socket says why through errno
        // (no such device, permission denied, connection refused).
        error = (-e == RIG_EIO && errno != 0) ? std::strerror(errno) : errorText(e);
        hamlib().rig_cleanup(rig_);
        rig_ = nullptr;
        return false;
    }

    void close() override {
        if (rig_ == nullptr) return;
        hamlib().rig_close(rig_);
        hamlib().rig_cleanup(rig_);
        rig_ = nullptr;
    }

    RigResult setFrequency(std::uint64_t hz, std::string& error) override {
        if (rig_ == nullptr) return lost(error);
        return classify(hamlib().rig_set_freq(rig_, RIG_VFO_CURR, static_cast<freq_t>(hz)), error);
    }

    RigResult setFmMode(std::string& error) override {
        if (rig_ == nullptr) return lost(error);
        return classify(hamlib().rig_set_mode(rig_, RIG_VFO_CURR, RIG_MODE_FM, RIG_PASSBAND_NORMAL),
                        error);
    }

    RigResult setLevel(RigLevel level, float value, std::string& error) override {
        if (rig_ == nullptr) return lost(error);
        setting_t which = level == RigLevel::Volume ? RIG_LEVEL_AF : RIG_LEVEL_SQL;
        if (hamlib().rig_has_set_level(rig_, which) == 0) return RigResult::Unsupported;
        value_t v;
        v.f = value;
        return classify(hamlib().rig_set_level(rig_, RIG_VFO_CURR, which, v), error);
    }

    std::string description() const override {
        std::string d = "Hamlib rig " + std::to_string(config_.model);
        if (!config_.device.empty()) d += " at " + config_.device;
        return d;
    }

  private:
    void setConf(const char* name, const std::string& value) {
        token_t t = hamlib().rig_token_lookup(rig_, name);
        if (t != RIG_CONF_END) hamlib().rig_set_conf(rig_, t, value.c_str());
    }
    static RigResult lost(std::string& error) {
        error = "not open";
        return RigResult::Lost;
    }

    HamlibConfig config_;
    RIG* rig_ = nullptr;
};

}  // namespace

std::unique_ptr<RigLink> makeHamlibRig(const HamlibConfig& config) {
    return std::make_unique<HamlibRig>(config);
}

#endif
