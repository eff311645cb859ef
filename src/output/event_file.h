// TRACKEVENTS: every event as a JSON line, appended to a file, or written to
// standard output ("-") for a headless run. A name with strftime fields
// (%Y-%m-%d, in UTC) opens a new file when the name the time gives changes.
#pragma once

#include <memory>
#include <string>

#include "output/json_sink.h"
#include "output/output_worker.h"

class EventFileOutput : public JsonEventSink {
  public:
    EventFileOutput(const std::string& nameOrDash, bool waitWhenFull);
    ~EventFileOutput() override;
    OutputWorker& worker() { return *worker_; }
    // The file an event at `ms` goes to.
    std::string pathAt(std::int64_t ms);

  protected:
    void line(const event::Header& h, const char* kind, std::string json) override;

  private:
    std::string pattern_;
    bool dated_ = false;
    std::int64_t pathSecond_ = -1;
    std::string path_;
    std::unique_ptr<OutputWorker> worker_;
};

// The name `pattern` gives at `ms` (strftime, UTC).
std::string datedName(const std::string& pattern, std::int64_t ms);
