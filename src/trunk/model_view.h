// What the model tells whoever shows it: that a channel line, the hold, the
// system's header or its log changed, with the model to read. The model keeps
// the decisions (what changed, which alert tone sounds); the view only draws.
// The screen (ui/screen_view.cpp) is the view the program has: modelView()
// gives it unless setModelView put another in its place.
#pragma once

class ChannelRecord;
class TrunkSys;
class scrlog;

class ModelView {
  public:
    virtual ~ModelView() = default;

    // One channel line, as its record stands now.
    virtual void channelLine(const ChannelRecord& r) = 0;
    // The scanner's marker moves with its record from one line to the next.
    virtual void markerMoved(const ChannelRecord& from, const ChannelRecord& to) = 0;
    // The table cannot take another channel.
    virtual void tableFull() = 0;
    // The system file names more channels than the table has rows.
    virtual void systemFileTooLong() = 0;
    // The channel rows are blank again: the system's table is gone.
    virtual void channelRowsCleared() = 0;
    // The hold status of row 3, for the system's hold mode.
    virtual void holdStatus(const TrunkSys& t) = 0;

    // A system object is being made: the header rows 2 to 5 (its id, the column
    // heads, the program title), before its lists are read.
    virtual void systemOpening(const TrunkSys& t) = 0;
    // Its lists are read: how many of each.
    virtual void listsImported(const TrunkSys& t) = 0;
    // It is ready: the system's title, and the command area's title bar.
    virtual void systemOpened(const TrunkSys& t) = 0;
    // It is gone: the header as before any system.
    virtual void systemClosed() = 0;
    // Its database was written / will not be written on close.
    virtual void databaseSaved(const TrunkSys& t) = 0;
    virtual void savingDisabled() = 0;
    // The page log cannot be written (said once until it works again).
    virtual void pageLogFailed(const char* reason) = 0;

    // The display toggles (seek new, verbose, delay, frame indicator) are kept in
    // the system file as letters, upper case on: set from its OPTIONS= line,
    // and asked for when it is written.
    virtual void optionLettersRead(const char* letters) = 0;
    virtual const char* optionLetters() = 0;

    // The log window of a system: made with it, a line per logged event, one row
    // less for each channel added, gone with it.
    virtual scrlog* openLog() = 0;
    virtual void logLine(scrlog* log, const char* line) = 0;
    virtual void logShrinks(scrlog* log) = 0;
    // The log takes the rows below `channels` channel lines.
    virtual void logFitsChannels(scrlog* log, int channels) = 0;
    virtual void closeLog(scrlog* log) = 0;
};

// The view of the model: the screen unless setModelView gave another. (Read on
// every line drawn, so the pointer itself is here; it starts at the screen,
// ui/screen_view.cpp.)
extern ModelView* currentModelView;
inline ModelView& modelView() {
    return *currentModelView;
}
// Null puts the screen back.
void setModelView(ModelView* view);
