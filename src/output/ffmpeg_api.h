// FFmpeg's libraries (libavutil, libavcodec, libavformat), the AAC encoder and
// MP4 muxer of the M4A recordings and uploads, opened only when M4A audio is
// asked for. The structures FFmpeg's functions fill are read in the layout of
// the headers this was built with, so only the library of the same major
// version is opened.
#pragma once

#include <string>

#include "platform/shared_library.h"

#if __has_include(<libavcodec/avcodec.h>) && __has_include(<libavformat/avformat.h>)
#define CALLHOUND_HAVE_FFMPEG 1
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

// clang-format off
#define CALLHOUND_FFMPEG_FUNCTIONS(X) \
    X(av_frame_alloc) \
    X(av_log_set_level) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_make_writable) \
    X(av_strerror) \
    X(av_malloc) \
    X(av_free) \
    X(avcodec_find_encoder) \
    X(avcodec_alloc_context3) \
    X(avcodec_open2) \
    X(avcodec_free_context) \
    X(avcodec_send_frame) \
    X(avcodec_receive_packet) \
    X(avcodec_parameters_from_context) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_rescale_ts) \
    X(avformat_alloc_output_context2) \
    X(avformat_new_stream) \
    X(avio_alloc_context) \
    X(avio_context_free) \
    X(avformat_write_header) \
    X(av_interleaved_write_frame) \
    X(av_write_trailer) \
    X(avformat_free_context)
// clang-format on

struct FfmpegApi {
    CALLHOUND_FFMPEG_FUNCTIONS(CALLHOUND_LIBRARY_FIELD)
};

// The table, or null with `error` naming the package to install.
const FfmpegApi* ffmpegLib(std::string& error);
#endif
