#include "output/record_retention.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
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

std::vector<std::string> ownFiles(const std::string& folder) {
    return namesIn(folder, ownFile);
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
    if (ext != ".flac" && ext != ".opus" && ext != ".wav" && ext != ".json") return false;
    // HHMMSS_SYSTEM_LCN_ID[-N]: the recorder's names (recordingPath, uniquePath).
    std::size_t at = 0;
    if (!digits(n, at, 6, 6, false) || n[at++] != '_') return false;
    if (!digits(n, at, 4, 8, true) || n[at++] != '_') return false;
    if (!digits(n, at, 1, 5, false) || n[at++] != '_') return false;
    if (!digits(n, at, 4, 8, true)) return false;
    if (n[at] == '-' && !digits(n, ++at, 1, 9, false)) return false;
    return at == dot;
}

int removeLeftoverParts(const std::string& folder) {
    int removed = 0;
    for (const std::string& day : namesIn(folder, isDayFolderName))
        for (const std::string& name : ownFiles(folder + "/" + day)) {
            const std::string path = folder + "/" + day + "/" + name;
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

std::vector<std::string> RecordRetention::dayFolders() const {
    return namesIn(folder_, isDayFolderName);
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
    std::vector<std::pair<std::string, std::string>> busyFiles;  // day, stem
    for (const std::string& b : busy)
        busyFiles.emplace_back(folderOf(b).substr(folderOf(b).rfind('/') + 1),
                               stemOf(b.substr(b.rfind('/') + 1)));
    auto removeFile = [&](const std::string& day, const std::string& name) {
        for (const auto& [busyDay, busyStem] : busyFiles)
            if (day == busyDay && stemOf(name) == busyStem) return false;
        if (unlink((folder_ + "/" + day + "/" + name).c_str()) != 0) return false;
        ++removed;
        return true;
    };
    auto removeDay = [&](const std::string& day) {
        for (const std::string& name : ownFiles(folder_ + "/" + day)) removeFile(day, name);
        rmdir((folder_ + "/" + day).c_str());  // stays if anything else is in it
    };

    std::vector<std::string> days = dayFolders();
    if (keepDays_ > 0) {
        const std::string oldest =
            dayName(nowUs - static_cast<std::int64_t>(keepDays_) * 86400000000LL);
        for (const std::string& day : days)
            if (day < oldest) removeDay(day);
        days = dayFolders();
    }
    if (keepBytes_ > 0) {
        std::uint64_t total = 0;
        for (const std::string& day : days)
            for (const std::string& name : ownFiles(folder_ + "/" + day))
                total += sizeOf(folder_ + "/" + day + "/" + name);
        for (std::size_t i = 0; i < days.size() && total > keepBytes_; ++i) {
            const std::string& day = days[i];
            const bool last = i + 1 == days.size();
            // A recording and its sidecar go together (their names sort side by side).
            std::string stem;
            for (const std::string& name : ownFiles(folder_ + "/" + day)) {
                if (last && total <= keepBytes_ && stemOf(name) != stem) break;
                stem = stemOf(name);
                const std::uint64_t size = sizeOf(folder_ + "/" + day + "/" + name);
                if (removeFile(day, name)) total -= std::min(total, size);
            }
            if (!last) rmdir((folder_ + "/" + day).c_str());
        }
    }
    return removed;
}
