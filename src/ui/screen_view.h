// The screen as the view of the model: the channel lines with their colours, the
// scanner's marker, the hold status, the system's header and its log window,
// drawn from the model's records when the model says they changed; and as the
// scanner's view, its marker, its rig's warnings and a call it cannot hear.
#pragma once

#include "scanner/scanner_view.h"
#include "trunk/model_view.h"

class ScreenView : public ModelView, public ScannerView {
  public:
    // ui/channel_lines.cpp
    void channelLine(const ChannelRecord& r) override;
    void markerMoved(const ChannelRecord& from, const ChannelRecord& to) override;
    void tableFull() override;
    void systemFileTooLong() override;
    void channelRowsCleared() override;
    void holdStatus(const TrunkSys& t) override;
    void scannerMarker(const ChannelRecord& r, bool on) override;

    // ui/screen_view.cpp
    void systemOpening(const TrunkSys& t) override;
    void listsImported(const TrunkSys& t) override;
    void systemOpened(const TrunkSys& t) override;
    void systemClosed() override;
    void databaseSaved(const TrunkSys& t) override;
    void savingDisabled() override;
    void pageLogFailed(const char* reason) override;
    void optionLettersRead(const char* letters) override;
    const char* optionLetters() override;
    scrlog* openLog() override;
    void logLine(scrlog* log, const char* line) override;
    void logShrinks(scrlog* log) override;
    void logFitsChannels(scrlog* log, int channels) override;
    void closeLog(scrlog* log) override;
    void scannerReported() override;
    void callNotHeard(std::uint64_t hz) override;
};
