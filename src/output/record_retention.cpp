#include "output/record_retention.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "output/sound_file_out.h"

namespace {

bool ownFile(const std::string& name) {
    static const char* const kEnds[] = {".flac", ".opus", ".wav", ".json", ".part"};
    for (const char* e : kEnds) {
        const std::string end = e;
        if (name.size() > end.size() &&
            name.compare(name.size() - end.size(), end.size(), end) == 0)
            return true;
    }
    return false;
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
