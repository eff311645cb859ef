// TRACKCALLLOG: every finished call as a row of a CSV file, one file per system
// and day (of the call's start, UTC): FOLDER/<system>-YYYY-MM-DD.csv, with a
// header row at the top of each.
#pragma once

#include <memory>
#include <string>

#include "output/events.h"
#include "output/output_worker.h"

class CallLogOutput : public EventSink {
  public:
    CallLogOutput(const std::string& folder, bool waitWhenFull);
    ~CallLogOutput() override;
    void callEnd(const event::Header& h, const event::CallEnd& e) override;
    OutputWorker& worker() { return *worker_; }

  private:
    std::string folder_;
    std::unique_ptr<OutputWorker> worker_;
};

// The header row and one call's row, each with its line end.
std::string callLogHeader();
std::string callLogRow(const event::Header& h, const event::CallEnd& e);
// FOLDER/<system>-YYYY-MM-DD.csv for a call of `system` that started at `ms`.
std::string callLogPath(const std::string& folder, std::uint32_t system, std::int64_t ms);
