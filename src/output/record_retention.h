// Keeps the recordings folder within its limits: day folders older than a
// number of days, or, over a total size, the oldest day folders first (and in
// the last day left, its oldest recordings). Only day folders (YYYY-MM-DD, or
// trunk-recorder's SYSTEM/YYYY/M/D) and the recorder's own files in them (by
// their names) are ever removed, and the days are counted from the program's
// time or the wall clock's, the earlier.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RecordRetention {
  public:
    RecordRetention(std::string folder, int keepDays, std::uint64_t keepBytes)
        : folder_(std::move(folder)), keepDays_(keepDays), keepBytes_(keepBytes) {}

    bool active() const { return keepDays_ > 0 || keepBytes_ > 0; }
    // Applies the limits at program time `nowUs`; `busy` (the file being
    // written) is never removed. Returns the number of files removed.
    int sweep(std::int64_t nowUs, const std::string& busy = {});
    // The same with several files being written (the recorder of every call).
    int sweep(std::int64_t nowUs, const std::vector<std::string>& busy);

  private:
    std::string folder_;
    int keepDays_;
    std::uint64_t keepBytes_;
};

// Whether a name is a day folder's: YYYY-MM-DD.
bool isDayFolderName(const std::string& name);
// A folder of one day's recordings: its path under the recordings folder
// ("2023-11-14", or trunk-recorder's "0015/2023/11/14") and its day.
struct DayFolder {
    std::string path;
    std::string day;  // YYYY-MM-DD
};
// The day folders under `folder`, oldest day first.
std::vector<DayFolder> dayFoldersUnder(const std::string& folder);
// Whether a name is one the recorder gives its files: HHMMSS_SYSTEM_LCN_ID[-N]
// or trunk-recorder's TALKGROUP-START_FREQUENCY-call_N[-N], with .flac, .opus,
// .wav, .mp3, .m4a or .json (the uploads' M4A or MP3 beside a recording too),
// and .part while it is being written.
bool isRecordingName(const std::string& name);
// Removes the recordings that a run killed mid-call left unfinished (".part",
// last written before this process began): their ends were never written, so
// a player may not take them. Returns how many.
int removeLeftoverParts(const std::string& folder);
