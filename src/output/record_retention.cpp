#include "output/record_retention.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "output/sound_file_out.h"

namespace {

// When this process began (wall clock), for what an earlier run left.
const std::int64_t processStartNs = [] {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}();

bool ownFile(const std::string& name) {
    return isRecordingName(name);
}

// `n` digits (of base 16 when `hex`) at `at`, which moves past them.
bool digits(const std::string& s, std::size_t& at, std::size_t least, std::size_t most, bool hex) {
    std::size_t n = 0;
    while (at + n < s.size() && n < most &&
           (std::isdigit(static_cast<unsigned char>(s[at + n])) ||
            (hex && s[at + n] >= 'a' && s[at + n] <= 'f')))
        ++n;
    at += n;
    return n >= least;
}

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The names in a folder that pass `keep`, sorted (for ours, that is by time).
std::vector<std::string> namesIn(const std::string& folder, bool (*keep)(const std::string&)) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (keep(name)) names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// A recording's place in time among its day's: the program's names begin with
// the time; trunk-recorder's carry the start after the talkgroup.
std::string timeOrder(const std::string& name) {
    const std::size_t dash = name.find('-');
    if (name.find("-call_") == std::string::npos || dash == std::string::npos) return name;
    const std::size_t end = name.find('_', dash);
    const std::string start = name.substr(dash + 1, end - dash - 1);
    return std::string(20 - std::min<std::size_t>(20, start.size()), '0') + start;
}

// The recorder's files in a folder, oldest first (a recording beside its sidecar).
std::vector<std::string> ownFiles(const std::string& folder) {
    std::vector<std::string> names = namesIn(folder, ownFile);
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return timeOrder(a) < timeOrder(b);
    });
    return names;
}

std::uint64_t sizeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
               ? static_cast<std::uint64_t>(st.st_size)
               : 0;
}

std::string dayName(std::int64_t us) {
    const std::time_t s = static_cast<std::time_t>(us / 1000000);
    std::tm t{};
    gmtime_r(&s, &t);
    char b[48];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return b;
}

// The stem a recording and its sidecar share.
std::string stemOf(const std::string& name) {
    std::string s = name;
    if (s.size() > 5 && s.compare(s.size() - 5, 5, ".part") == 0) s.resize(s.size() - 5);
    const std::size_t dot = s.rfind('.');
    return dot == std::string::npos ? s : s.substr(0, dot);
}

}  // namespace

bool isRecordingName(const std::string& name) {
    std::string n = name;
    if (endsWith(n, ".part")) n.resize(n.size() - 5);
    const std::size_t dot = n.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = n.substr(dot);
    if (ext != ".flac" && ext != ".opus" && ext != ".wav" && ext != ".mp3" && ext != ".m4a" &&
        ext != ".json")
        return false;
    std::size_t at = 0;
    if (n.find("-call_") != std::string::npos) {
        // TALKGROUP-START_FREQUENCY-call_N: trunk-recorder's (trunkRecorderName).
        if (!digits(n, at, 1, 10, false) || n[at++] != '-') return false;
        if (!digits(n, at, 1, 19, false) || n[at++] != '_') return false;
        if (!digits(n, at, 1, 20, false) || n.compare(at, 6, "-call_") != 0) return false;
        at += 6;
        if (!digits(n, at, 1, 20, false)) return false;
    } else {
        // HHMMSS_SYSTEM_LCN_ID: the recorder's own (recordingPath).
        if (!digits(n, at, 6, 6, false) || n[at++] != '_') return false;
        if (!digits(n, at, 4, 8, true) || n[at++] != '_') return false;
        if (!digits(n, at, 1, 5, false) || n[at++] != '_') return false;
        if (!digits(n, at, 4, 8, true)) return false;
    }
    // -N: a second file of the same name (uniquePath).
    if (n[at] == '-' && !digits(n, ++at, 1, 9, false)) return false;
    return at == dot;
}

int removeLeftoverParts(const std::string& folder) {
    int removed = 0;
    for (const DayFolder& day : dayFoldersUnder(folder))
        for (const std::string& name : ownFiles(folder + "/" + day.path)) {
            const std::string path = folder + "/" + day.path + "/" + name;
            struct stat st {};
            // Written before this run began: a run that was killed left it.
            if (!endsWith(name, ".part") || stat(path.c_str(), &st) != 0 ||
                st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec >= processStartNs)
                continue;
            if (unlink(path.c_str()) == 0) ++removed;
        }
    return removed;
}

bool isDayFolderName(const std::string& n) {
    if (n.size() != 10 || n[4] != '-' || n[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (n[i] < '0' || n[i] > '9') return false;
    return true;
}

std::vector<DayFolder> dayFoldersUnder(const std::string& folder) {
    std::vector<DayFolder> out;
    for (const std::string& n : namesIn(folder, isDayFolderName)) out.push_back({n, n});
    // trunk-recorder's SYSTEM/YYYY/M/D (the system's id: hex digits).
    auto systemName = [](const std::string& n) {
        std::size_t at = 0;
        return digits(n, at, 4, 8, true) && at == n.size();
    };
    auto number = [](const std::string& n, std::size_t most, int low, int high) {
        std::size_t at = 0;
        if (!digits(n, at, 1, most, false) || at != n.size() || (n.size() > 1 && n[0] == '0'))
            return -1;
        const int v = std::atoi(n.c_str());
        return v >= low && v <= high ? v : -1;
    };
    for (const std::string& system : namesIn(folder, systemName)) {
        const std::string s = folder + "/" + system;
        for (const std::string& y : namesIn(s, [](const std::string& n) { return !n.empty(); })) {
            const int year = number(y, 4, 1000, 9999);
            if (year < 0) continue;
            for (const std::string& m :
                 namesIn(s + "/" + y, [](const std::string& n) { return !n.empty(); })) {
                const int month = number(m, 2, 1, 12);
                if (month < 0) continue;
                for (const std::string& d : namesIn(
                         s + "/" + y + "/" + m, [](const std::string& n) { return !n.empty(); })) {
                    const int day = number(d, 2, 1, 31);
                    if (day < 0) continue;
                    char key[48];
                    std::snprintf(key, sizeof key, "%04d-%02d-%02d", year, month, day);
                    out.push_back({system + "/" + y + "/" + m + "/" + d, key});
                }
            }
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const DayFolder& a, const DayFolder& b) { return a.day < b.day; });
    return out;
}

int RecordRetention::sweep(std::int64_t nowUs, const std::string& busy) {
    return sweep(nowUs, busy.empty() ? std::vector<std::string>{} : std::vector<std::string>{busy});
}

int RecordRetention::sweep(std::int64_t nowUs, const std::vector<std::string>& busy) {
    if (!active()) return 0;
    // A replay's clock may run ahead of the wall's (a capture dated 9999): the
    // limits count from now at the latest, so no real day is ever "old".
    nowUs = std::min<std::int64_t>(nowUs, static_cast<std::int64_t>(std::time(nullptr)) * 1000000);
    int removed = 0;
    std::vector<std::pair<std::string, std::string>> busyFiles;  // day folder, stem
    for (const std::string& b : busy) {
        std::string day = folderOf(b);
        if (day.rfind(folder_ + "/", 0) == 0) day = day.substr(folder_.size() + 1);
        busyFiles.emplace_back(day, stemOf(b.substr(b.rfind('/') + 1)));
    }
    auto removeFile = [&](const std::string& day, const std::string& name) {
        for (const auto& [busyDay, busyStem] : busyFiles)
            if (day == busyDay && stemOf(name) == busyStem) return false;
        if (unlink((folder_ + "/" + day + "/" + name).c_str()) != 0) return false;
        ++removed;
        return true;
    };
    // A folder emptied goes, and the folders above it that it leaves empty
    // (trunk-recorder's month, year, system); one with anything else stays.
    auto removeEmpty = [&](const std::string& day) {
        for (std::string p = day; !p.empty(); p = folderOf(p))
            if (rmdir((folder_ + "/" + p).c_str()) != 0) break;
    };
    auto removeDay = [&](const std::string& day) {
        for (const std::string& name : ownFiles(folder_ + "/" + day)) removeFile(day, name);
        removeEmpty(day);
    };

    std::vector<DayFolder> days = dayFoldersUnder(folder_);
    if (keepDays_ > 0) {
        const std::string oldest =
            dayName(nowUs - static_cast<std::int64_t>(keepDays_) * 86400000000LL);
        for (const DayFolder& day : days)
            if (day.day < oldest) removeDay(day.path);
        days = dayFoldersUnder(folder_);
    }
    if (keepBytes_ > 0) {
        std::uint64_t total = 0;
        for (const DayFolder& day : days)
            for (const std::string& name : ownFiles(folder_ + "/" + day.path))
                total += sizeOf(folder_ + "/" + day.path + "/" + name);
        for (std::size_t i = 0; i < days.size() && total > keepBytes_; ++i) {
            const std::string& day = days[i].path;
            const bool last = i + 1 == days.size();
            // A recording and its sidecar go together (their names sort side by side).
            std::string stem;
            for (const std::string& name : ownFiles(folder_ + "/" + day)) {
                if (last && total <= keepBytes_ && stemOf(name) != stem) break;
                stem = stemOf(name);
                const std::uint64_t size = sizeOf(folder_ + "/" + day + "/" + name);
                if (removeFile(day, name)) total -= std::min(total, size);
            }
            if (!last) removeEmpty(day);
        }
    }
    return removed;
}
