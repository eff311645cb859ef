#include "output/event_file.h"

#include <cstdio>
#include <ctime>

#include "output/file_writer.h"
#include "platform/platform_messages.h"

std::string datedName(const std::string& pattern, std::int64_t ms) {
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char name[4096];
    const std::size_t n = std::strftime(name, sizeof name, pattern.c_str(), &utc);
    return n > 0 ? std::string(name, n) : pattern;
}

EventFileOutput::EventFileOutput(const std::string& nameOrDash, bool waitWhenFull)
    : pattern_(nameOrDash), dated_(nameOrDash.find('%') != std::string::npos) {
    auto report = [](const std::string& text) { platformWarning(text); };
    std::shared_ptr<OutputWriter> writer;
    if (nameOrDash == "-")
        writer = std::make_shared<LinesFileWriter>(stdout);
    else
        writer = std::make_shared<LinesFileWriter>(std::string());
    worker_ = std::make_unique<OutputWorker>(
        OutputWorker::Options{"TRACKEVENTS " + nameOrDash, 8192, waitWhenFull}, writer, report);
}

EventFileOutput::~EventFileOutput() {
    worker_->finish(std::chrono::seconds(2));
}

std::string EventFileOutput::pathAt(std::int64_t ms) {
    if (!dated_) return pattern_;
    // strftime once a second at most.
    const std::int64_t second = ms / 1000;
    if (second != pathSecond_) {
        pathSecond_ = second;
        path_ = datedName(pattern_, ms);
    }
    return path_;
}

void EventFileOutput::line(const event::Header& h, const char*, std::string json) {
    OutputItem item;
    item.text = std::move(json);
    item.text += '\n';
    if (pattern_ != "-") item.topic = pathAt(h.timeMs);
    worker_->push(std::move(item));
}
