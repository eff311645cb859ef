#include "iq/iq_format.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

bool parseIqFormat(const std::string& text, IqFormat& format) {
    if (strcasecmp(text.c_str(), "cu8") == 0) {
        format = IqFormat::Cu8;
    } else if (strcasecmp(text.c_str(), "cs16") == 0) {
        format = IqFormat::Cs16;
    } else if (strcasecmp(text.c_str(), "cf32") == 0) {
        format = IqFormat::Cf32;
    } else {
        return false;
    }
    return true;
}

const char* iqFormatName(IqFormat format) {
    switch (format) {
        case IqFormat::Cu8:
            return "cu8";
        case IqFormat::Cs16:
            return "cs16";
        case IqFormat::Cf32:
            return "cf32";
    }
    return "?";
}

std::size_t iqSampleBytes(IqFormat format) {
    switch (format) {
        case IqFormat::Cu8:
            return 2;
        case IqFormat::Cs16:
            return 4;
        case IqFormat::Cf32:
            return 8;
    }
    return 2;
}

namespace {

Iq one(IqFormat format, const std::uint8_t* p) {
    switch (format) {
        case IqFormat::Cu8:
            return {(p[0] - 127.5f) * (1 / 127.5f), (p[1] - 127.5f) * (1 / 127.5f)};
        case IqFormat::Cs16: {
            const auto i = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
            const auto q = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2] | p[3] << 8));
            return {i * (1 / 32768.0f), q * (1 / 32768.0f)};
        }
        case IqFormat::Cf32: {
            float v[2];
            std::memcpy(v, p, sizeof v);
            // A NaN or infinity (a damaged capture) would stay in the filters
            // and the frequency correction for good: taken as no signal.
            if (!std::isfinite(v[0]) || !std::isfinite(v[1])) return {};
            return {v[0], v[1]};
        }
    }
    return {};
}

}  // namespace

void IqUnpacker::unpack(const std::uint8_t* bytes, std::size_t count, std::vector<Iq>& out) {
    std::size_t i = 0;
    if (partialBytes_ > 0) {
        while (partialBytes_ < size_ && i < count) partial_[partialBytes_++] = bytes[i++];
        if (partialBytes_ < size_) return;
        out.push_back(one(format_, partial_));
        partialBytes_ = 0;
    }
    const std::size_t whole = (count - i) / size_;
    const std::size_t start = out.size();
    out.resize(start + whole);
    Iq* o = out.data() + start;
    if (format_ == IqFormat::Cu8) {
        // The common case at millions of samples a second: a loop the compiler vectorises.
        const std::uint8_t* p = bytes + i;
        for (std::size_t k = 0; k < whole; ++k)
            o[k] = Iq((p[2 * k] - 127.5f) * (1 / 127.5f), (p[2 * k + 1] - 127.5f) * (1 / 127.5f));
    } else {
        for (std::size_t k = 0; k < whole; ++k) o[k] = one(format_, bytes + i + k * size_);
    }
    i += whole * size_;
    while (i < count) partial_[partialBytes_++] = bytes[i++];
}

void packIq(const Iq* samples, std::size_t count, IqFormat format, std::vector<std::uint8_t>& out) {
    const std::size_t size = iqSampleBytes(format);
    const std::size_t start = out.size();
    out.resize(start + count * size);
    std::uint8_t* p = out.data() + start;
    for (std::size_t k = 0; k < count; ++k, p += size) {
        const float v[2] = {std::clamp(samples[k].real(), -1.0f, 1.0f),
                            std::clamp(samples[k].imag(), -1.0f, 1.0f)};
        switch (format) {
            case IqFormat::Cu8:
                for (int j = 0; j < 2; ++j)
                    p[j] = static_cast<std::uint8_t>(std::lround(v[j] * 127.5f + 127.5f));
                break;
            case IqFormat::Cs16:
                for (int j = 0; j < 2; ++j) {
                    const long s = std::clamp(std::lround(v[j] * 32768.0f), -32768L, 32767L);
                    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(s));
                    p[2 * j] = static_cast<std::uint8_t>(u & 0xFF);
                    p[2 * j + 1] = static_cast<std::uint8_t>(u >> 8);
                }
                break;
            case IqFormat::Cf32:
                std::memcpy(p, &samples[k], 8);
                break;
        }
    }
}
