#include "output/recording_writer.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "output/trunk_recorder_files.h"

namespace {
std::atomic<std::uint64_t> reserveBytes{16u << 20};
// A silence or a lost stretch of audio longer than this starts the stream afresh.
constexpr std::int64_t kLongestFillSeconds = 10;
// The retention limits are applied at most this often (program time).
constexpr std::int64_t kSweepIntervalUs = 60000000;
}  // namespace

void RecordingWriter::setReserveBytes(std::uint64_t bytes) {
    reserveBytes.store(bytes);
}

RecordingWriter::RecordingWriter(const RecordSettings& settings, int sampleRate,
                                 std::int64_t holdbackUs, Warn warn)
    : settings_(settings),
      rate_(sampleRate),
      holdbackSamples_(holdbackUs * sampleRate / 1000000),
      warn_(std::move(warn)),
      retention_(settings.folder, settings.keepDays, settings.keepBytes) {}

RecordingWriter::~RecordingWriter() {
    finish();
}

std::int64_t RecordingWriter::positionOf(std::int64_t timeUs) const {
    const double offset = static_cast<double>(timeUs - anchorUs_) * rate_ / 1e6;
    const std::int64_t p = static_cast<std::int64_t>(anchorPos_) + std::llround(offset);
    return std::max<std::int64_t>(p, 0);
}

void RecordingWriter::command(WriterCommand c) {
    commands_.push_back(std::move(c));
    process(false);
}

void RecordingWriter::audio(std::uint64_t first, std::int64_t timeUs, const std::int16_t* samples,
                            std::size_t count, bool exact) {
    if (!exact) {
        first = 0;
        if (anchored_) {
            const std::int64_t expected = positionOf(timeUs);
            const std::int64_t drift = expected - static_cast<std::int64_t>(streamPos_);
            first =
                std::abs(drift) < rate_ / 10 ? streamPos_ : static_cast<std::uint64_t>(expected);
        }
    }
    if (first > streamPos_ && anchored_) {
        const std::uint64_t missing = first - streamPos_;
        if (missing <= static_cast<std::uint64_t>(kLongestFillSeconds * rate_)) {
            pending_.insert(pending_.end(), missing, 0);
            streamPos_ = first;
        } else {
            // The source started again after a long break: what was due is
            // decided on what came, and the stream goes on from here.
            process(true);
            pending_.clear();
            pendingHead_ = 0;
            cursor_ = streamPos_ = first;
        }
    } else if (!anchored_) {
        cursor_ = streamPos_ = first;
    }
    std::size_t skip = 0;
    if (first < streamPos_) {
        // Audio that the stream already has (a late block after a silence was filled).
        skip = static_cast<std::size_t>(std::min<std::uint64_t>(streamPos_ - first, count));
    }
    anchored_ = true;
    anchorPos_ = first;
    anchorUs_ = timeUs;
    pending_.insert(pending_.end(), samples + skip, samples + count);
    streamPos_ += count - skip;
    process(false);
}

void RecordingWriter::passTime(std::int64_t timeUs) {
    if (!anchored_) {
        // Nothing ever came: the stream starts silent at this time.
        anchored_ = true;
        anchorPos_ = 0;
        anchorUs_ = timeUs;
        process(false);
        return;
    }
    const std::int64_t due = positionOf(timeUs);
    if (due > static_cast<std::int64_t>(streamPos_)) {
        const std::uint64_t missing = static_cast<std::uint64_t>(due) - streamPos_;
        pending_.insert(pending_.end(),
                        std::min<std::uint64_t>(missing, kLongestFillSeconds * rate_), 0);
        streamPos_ += missing;
        // A longer silence than the fill has no samples: advance() skips them.
    }
    process(false);
}

void RecordingWriter::finish() {
    process(true);
    if (file_.isOpen()) {
        // Only a recorder stopped in the middle of a call gets here.
        RecordingInfo info;
        info.path = file_.finalPath();
        closeFile(info, true);
    }
}

void RecordingWriter::abandon() {
    commands_.clear();
    if (file_.isOpen()) file_.abandon();
    recording_ = false;
    skipping_ = false;
}

void RecordingWriter::process(bool all) {
    const std::uint64_t held = static_cast<std::uint64_t>(holdbackSamples_);
    std::uint64_t limit = streamPos_;
    if (!all) limit = streamPos_ > held ? streamPos_ - held : 0;
    limit = std::max(limit, cursor_);
    while (!commands_.empty()) {
        if (!anchored_ && !all) break;
        std::uint64_t p = cursor_;
        if (anchored_) {
            const auto at = static_cast<std::uint64_t>(positionOf(commands_.front().timeUs));
            p = std::max(cursor_, at);
        }
        // At the end, what is left takes effect where the audio ends.
        if (all) p = std::min(p, limit);
        if (p > limit) break;
        advance(p);
        apply(commands_.front());
        commands_.pop_front();
    }
    advance(limit);
}

void RecordingWriter::advance(std::uint64_t to) {
    if (to <= cursor_) return;
    const std::uint64_t n = to - cursor_;
    const std::size_t have = pending_.size() - pendingHead_;
    const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, have));
    if (recording_ && file_.isOpen() && k > 0) {
        if (file_.write(pending_.data() + pendingHead_, k)) {
            samplesWritten_ += k;
        } else {
            failed(file_.error());
            fileLost(file_.finalPath());
            file_.abandon();
            ++filesFailed_;
            recording_ = false;
            skipping_ = true;
        }
    }
    pendingHead_ += k;
    cursor_ = to;
    if (pendingHead_ > 65536 && pendingHead_ * 2 > pending_.size()) {
        pending_.erase(pending_.begin(),
                       pending_.begin() + static_cast<std::ptrdiff_t>(pendingHead_));
        pendingHead_ = 0;
    }
}

void RecordingWriter::apply(const WriterCommand& c) {
    switch (c.kind) {
        case WriterCommand::Open:
            if (file_.isOpen()) {
                RecordingInfo unfinished;
                unfinished.path = file_.finalPath();
                closeFile(unfinished, true);
            }
            openFile(c.info);
            break;
        case WriterCommand::Pause:
            recording_ = false;
            break;
        case WriterCommand::Resume:
            recording_ = file_.isOpen() && !skipping_;
            break;
        case WriterCommand::Close:
            closeFile(c.info, true);
            break;
        case WriterCommand::Drop:
            closeFile(c.info, false);
            break;
    }
}

bool RecordingWriter::roomToWrite() {
    // The folder may not be there yet (or any more): its nearest parent tells.
    std::string where = settings_.folder.empty() ? std::string(".") : settings_.folder;
    struct statvfs st {};
    while (statvfs(where.c_str(), &st) != 0) {
        if (where == "/" || where == ".") return true;  // the open will say what is wrong
        const std::string up = folderOf(where);
        where = up.empty() ? (where[0] == '/' ? "/" : ".") : up;
    }
    const std::uint64_t free = static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    return free >= reserveBytes.load();
}

void RecordingWriter::openFile(const RecordingInfo& info) {
    skipping_ = false;
    recording_ = false;
    if (!roomToWrite()) {
        failed("the disk is full");
        fileLost(info.path);
        skipping_ = true;
        return;
    }
    if (!file_.open(info.path, settings_.format, rate_)) {
        failed(file_.error());
        fileLost(info.path);
        ++filesFailed_;
        skipping_ = true;
        return;
    }
    recording_ = true;
}

void RecordingWriter::closeFile(const RecordingInfo& info, bool keep) {
    recording_ = false;
    if (skipping_) {
        skipping_ = false;
        return;
    }
    if (!file_.isOpen()) return;
    if (!keep) {
        file_.abandon();
        return;
    }
    const double seconds = static_cast<double>(file_.frames()) / rate_;
    const std::string path = file_.finalPath();
    if (!file_.commit()) {
        failed(file_.error());
        fileLost(path);
        ++filesFailed_;
        return;
    }
    if (!info.path.empty()) {
        const std::string sidePath = sidecarPath(path);
        std::string why;
        const std::string side = settings_.names == RecordNames::TrunkRecorder
                                     ? trunkRecorderJson(info, seconds)
                                     : sidecarJson(info, seconds);
        if (!writeWholeFile(sidePath, side, why)) failed(why);
    }
    ++filesWritten_;
    if (failing_) {
        failing_ = false;
        warn_("TRACKRECORDDIR=" + settings_.folder + ": recording again");
    }
    const std::int64_t t = info.endUs ? info.endUs : anchorUs_;
    if (!swept_ || t - lastSweepUs_ >= kSweepIntervalUs) sweep(t, path);
}

void RecordingWriter::sweep(std::int64_t t, const std::string& keep) {
    if (!retention_.active()) return;
    swept_ = true;
    lastSweepUs_ = t;
    retention_.sweep(t, file_.isOpen() ? file_.finalPath() : keep);
}

void RecordingWriter::fileLost(const std::string& path) {
    failedFiles_.push_back(path);
    if (failedFiles_.size() > 32) failedFiles_.pop_front();
}

void RecordingWriter::failed(const std::string& what) {
    if (failing_) return;
    failing_ = true;
    warn_("TRACKRECORDDIR=" + settings_.folder + ": " + what +
          "; recording stops until there is room again");
}
