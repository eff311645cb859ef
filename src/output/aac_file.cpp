#include "output/aac_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "output/ffmpeg_api.h"

#ifdef CALLHOUND_HAVE_FFMPEG

namespace {

constexpr int kIoBuffer = 1 << 15;

std::string averror(const FfmpegApi& f, int code) {
    char text[128] = {};
    f.av_strerror(code, text, sizeof text);
    return text;
}

const FfmpegApi& api() {
    std::string unused;
    return *ffmpegLib(unused);
}

// FFmpeg's own AAC encoder codes these rates.
bool rateCoded(const AVCodec* codec, int rate) {
    if (!codec->supported_samplerates) return true;
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (*r == rate) return true;
    return false;
}

}  // namespace

int aacWrite(void* opaque, std::uint8_t* data, int size) {
    auto* f = static_cast<AacFile*>(opaque);
    int done = 0;
    while (done < size) {
        const ssize_t w = ::write(f->fd_, data + done, static_cast<std::size_t>(size - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            f->writeFailed_ = true;
            f->writeErrno_ = w < 0 ? errno : ENOSPC;
            return AVERROR(f->writeErrno_);
        }
        done += static_cast<int>(w);
    }
    return size;
}

std::int64_t aacSeek(void* opaque, std::int64_t offset, int whence) {
    auto* f = static_cast<AacFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return fstat(f->fd_, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = lseek(f->fd_, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

bool aacAvailable(int sampleRate, std::string* why) {
    std::string error;
    const FfmpegApi* f = ffmpegLib(error);
    if (f) {
        const AVCodec* codec = f->avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            error = "the installed FFmpeg has no AAC encoder";
        else if (!rateCoded(codec, sampleRate))
            error = "FFmpeg's AAC encoder does not code " + std::to_string(sampleRate) + " Hz";
        else
            return true;
    }
    if (why) *why = error;
    return false;
}

AacFile::~AacFile() {
    release();
}

void AacFile::release() {
    if (!codec_ && !format_ && !frame_ && !packet_ && !io_) return;
    const FfmpegApi& f = api();
    if (frame_) {
        auto* frame = static_cast<AVFrame*>(frame_);
        f.av_frame_free(&frame);
    }
    if (packet_) {
        auto* packet = static_cast<AVPacket*>(packet_);
        f.av_packet_free(&packet);
    }
    if (codec_) {
        auto* codec = static_cast<AVCodecContext*>(codec_);
        f.avcodec_free_context(&codec);
    }
    if (io_) {
        auto* io = static_cast<AVIOContext*>(io_);
        f.av_free(io->buffer);
        f.avio_context_free(&io);
    }
    if (format_) f.avformat_free_context(static_cast<AVFormatContext*>(format_));
    frame_ = packet_ = codec_ = io_ = format_ = nullptr;
}

bool AacFile::open(int fd, int sampleRate, std::string& error) {
    release();
    if (!aacAvailable(sampleRate, &error)) return false;
    const FfmpegApi& f = api();
    fd_ = fd;
    pending_.clear();
    next_ = 0;
    writeFailed_ = false;
    const AVCodec* encoder = f.avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* c = f.avcodec_alloc_context3(encoder);
    codec_ = c;
    AVFormatContext* m = nullptr;
    if (!c || f.avformat_alloc_output_context2(&m, nullptr, "ipod", nullptr) < 0 || !m) {
        error = "FFmpeg cannot make an M4A file";
        release();
        return false;
    }
    format_ = m;
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = sampleRate;
    c->ch_layout.order = AV_CHANNEL_ORDER_NATIVE;
    c->ch_layout.nb_channels = 1;
    c->ch_layout.u.mask = AV_CH_LAYOUT_MONO;
    // Speech: 32 kbit/s up to 16 kHz, more for the wider rates.
    c->bit_rate = sampleRate <= 16000 ? 32000 : 64000;
    c->time_base = AVRational{1, sampleRate};
    if (m->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = f.avcodec_open2(c, encoder, nullptr);
    AVStream* stream = rc >= 0 ? f.avformat_new_stream(m, nullptr) : nullptr;
    if (rc < 0 || !stream) {
        error = "FFmpeg's AAC encoder will not start (" + averror(f, rc) + ")";
        release();
        return false;
    }
    stream->time_base = AVRational{1, sampleRate};
    f.avcodec_parameters_from_context(stream->codecpar, c);
    auto* buffer = static_cast<unsigned char*>(f.av_malloc(kIoBuffer));
    AVIOContext* io =
        buffer ? f.avio_alloc_context(buffer, kIoBuffer, 1, this, nullptr, aacWrite, aacSeek)
               : nullptr;
    if (!io) {
        if (buffer) f.av_free(buffer);
        error = "out of memory";
        release();
        return false;
    }
    io_ = io;
    m->pb = io;
    m->flags |= AVFMT_FLAG_CUSTOM_IO;
    auto* frame = f.av_frame_alloc();
    frame_ = frame;
    packet_ = f.av_packet_alloc();
    if (!frame || !packet_) {
        error = "out of memory";
        release();
        return false;
    }
    frame->format = c->sample_fmt;
    frame->ch_layout = c->ch_layout;
    frame->sample_rate = sampleRate;
    frame->nb_samples = c->frame_size;
    rc = f.av_frame_get_buffer(frame, 0);
    if (rc >= 0) rc = f.avformat_write_header(m, nullptr);
    if (rc < 0) {
        error = writeFailed_ ? std::strerror(writeErrno_) : averror(f, rc);
        release();
        return false;
    }
    return true;
}

bool AacFile::write(const std::int16_t* samples, std::size_t count, std::string& error) {
    if (!codec_) {
        error = "the M4A file is not open";
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) pending_.push_back(samples[i] / 32768.0f);
    const auto frameSize =
        static_cast<std::size_t>(static_cast<AVCodecContext*>(codec_)->frame_size);
    while (pending_.size() >= frameSize)
        if (!encode(false, error)) return false;
    return true;
}

// One frame of the pending samples (the last may be short) to the encoder.
bool AacFile::encode(bool last, std::string& error) {
    const FfmpegApi& f = api();
    auto* c = static_cast<AVCodecContext*>(codec_);
    auto* frame = static_cast<AVFrame*>(frame_);
    const std::size_t n = std::min(pending_.size(), static_cast<std::size_t>(c->frame_size));
    if (n > 0) {
        const int rc = f.av_frame_make_writable(frame);
        if (rc < 0) {
            error = averror(f, rc);
            return false;
        }
        frame->nb_samples = static_cast<int>(n);
        std::memcpy(frame->data[0], pending_.data(), n * sizeof(float));
        frame->pts = next_;
        next_ += static_cast<std::int64_t>(n);
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
        const int sent = f.avcodec_send_frame(c, frame);
        if (sent < 0) {
            error = "AAC encoding failed (" + averror(f, sent) + ")";
            return false;
        }
    }
    if (last) {
        const int sent = f.avcodec_send_frame(c, nullptr);
        if (sent < 0 && sent != AVERROR_EOF) {
            error = "AAC encoding failed (" + averror(f, sent) + ")";
            return false;
        }
    }
    return drain(error);
}

// The encoder's packets into the container.
bool AacFile::drain(std::string& error) {
    const FfmpegApi& f = api();
    auto* c = static_cast<AVCodecContext*>(codec_);
    auto* m = static_cast<AVFormatContext*>(format_);
    auto* p = static_cast<AVPacket*>(packet_);
    for (;;) {
        const int rc = f.avcodec_receive_packet(c, p);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            error = "AAC encoding failed (" + averror(f, rc) + ")";
            return false;
        }
        f.av_packet_rescale_ts(p, c->time_base, m->streams[0]->time_base);
        p->stream_index = 0;
        const int w = f.av_interleaved_write_frame(m, p);
        if (w < 0) {
            error = writeFailed_ ? std::strerror(writeErrno_) : averror(f, w);
            return false;
        }
    }
}

bool AacFile::finish(std::string& error) {
    if (!codec_) {
        error = "the M4A file is not open";
        return false;
    }
    while (!pending_.empty())
        if (!encode(false, error)) return false;
    if (!encode(true, error)) return false;
    const FfmpegApi& f = api();
    const int rc = f.av_write_trailer(static_cast<AVFormatContext*>(format_));
    // The trailer flushes the buffer's last bytes to the descriptor.
    const bool ok = rc >= 0 && !writeFailed_;
    if (!ok) error = writeFailed_ ? std::strerror(writeErrno_) : averror(f, rc);
    release();
    return ok;
}

#else

AacFile::~AacFile() = default;
void AacFile::release() {}
bool AacFile::open(int, int, std::string& error) {
    error = "this build has no M4A support (FFmpeg's headers were missing)";
    return false;
}
bool AacFile::write(const std::int16_t*, std::size_t, std::string& error) {
    error = "no M4A support";
    return false;
}
bool AacFile::finish(std::string& error) {
    error = "no M4A support";
    return false;
}
bool AacFile::encode(bool, std::string&) {
    return false;
}
bool AacFile::drain(std::string&) {
    return false;
}
bool aacAvailable(int, std::string* why) {
    if (why) *why = "this build has no M4A support (FFmpeg's headers were missing)";
    return false;
}

#endif
