#include "iq/more_captures.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "input/edge_source.h"
#include "iq/iq_audio_out.h"
#include "iq/iq_pipeline.h"
#include "iq/iq_sources.h"
#include "platform/platform_messages.h"

namespace {
constexpr std::size_t kChunkSamples = 65536;
}  // namespace

std::unique_ptr<MoreCaptures> MoreCaptures::open(const std::vector<IqSettings>& sources,
                                                 double firstRate, int bitRate,
                                                 std::string& error) {
    std::unique_ptr<MoreCaptures> m(new MoreCaptures);
    m->firstRate_ = firstRate;
    for (const IqSettings& s : sources) {
        const std::string setting = iqSettingName(s) + "=" + s.source;
        if (s.isDevice()) {
            std::unique_ptr<EdgeSource> source = makeIqCaptureSource(s, bitRate, error);
            if (!source) return nullptr;
            if (!source->start()) {
                error = source->error().empty() ? setting + ": cannot start" : source->error();
                return nullptr;
            }
            m->live_.push_back(std::move(source));
            continue;
        }
        auto f = std::make_unique<StepFile>();
        f->setting = setting;
        f->fd = s.source == "-" ? STDIN_FILENO : ::open(s.source.c_str(), O_RDONLY | O_CLOEXEC);
        if (f->fd < 0) {
            error = setting + ": cannot open the IQ file (" + std::strerror(errno) + ")";
            return nullptr;
        }
        f->unpacker = IqUnpacker(s.format);
        f->pipeline = std::make_unique<IqPipeline>(s, bitRate, s.ppm, nullptr, false, false);
        f->ratio = s.sampleRate / firstRate;
        m->files_.push_back(std::move(f));
    }
    m->bytes_.resize(kChunkSamples * 8);
    return m;
}

MoreCaptures::~MoreCaptures() {
    for (auto& s : live_) s->stop();
    for (auto& f : files_)
        if (f->fd > STDERR_FILENO) close(f->fd);
}

void MoreCaptures::pass(std::uint64_t firstSamples) {
    for (auto& f : files_) {
        const auto due =
            static_cast<std::uint64_t>(std::llround(static_cast<double>(firstSamples) * f->ratio));
        readTo(*f, due);
    }
}

void MoreCaptures::readTo(StepFile& f, std::uint64_t due) {
    const std::size_t size = iqSampleBytes(f.unpacker.format());
    while (!f.ended && f.read < due) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(due - f.read, kChunkSamples)) * size;
        const ssize_t r = ::read(f.fd, bytes_.data(), n);
        if (r > 0) {
            samples_.clear();
            f.unpacker.unpack(bytes_.data(), static_cast<std::size_t>(r), samples_);
            f.pipeline->feed(samples_.data(), samples_.size());
            f.read += samples_.size();
        } else if (r == 0) {
            f.ended = true;  // its calls from now on are silent, as the first's end is
        } else if (errno != EINTR && errno != EAGAIN) {
            f.ended = true;
            platformWarning(f.setting + ": read error (" + std::strerror(errno) + ")");
        } else {
            // A pipe with nothing yet: the rest comes in a later pass.
            pollfd p{f.fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) return;
        }
    }
}
