#include "upload/upload_queue.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "output/sound_file_out.h"

namespace {

constexpr const char* kJobEnd = ".job";
constexpr const char* kHeldEnd = ".wait";

bool endsWith(const std::string& s, const std::string& end) {
    return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string stemOf(const std::string& name) {
    const std::size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string extensionOf(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

// Under a temporary name, then renamed: never written through a link in place.
bool copyFile(const std::string& from, const std::string& to) {
    const std::string part = to + ".part";
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!in || !out) return false;
        out << in.rdbuf();
        out.flush();
        if (!out) {
            unlink(part.c_str());
            return false;
        }
    }
    return std::rename(part.c_str(), to.c_str()) == 0;
}

bool syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

std::uint64_t fileBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

bool UploadQueue::open(const std::string& folder, std::string& error) {
    folder_ = folder;
    if (!makeFolders(folder_)) {
        error = folder_ + ": " + std::strerror(errno);
        return false;
    }
    // What a kill left half done: audio whose job never got its name, and
    // job files still under their temporary name.
    // A held call keeps its file of the call only: its audio comes with its job.
    std::set<std::string> jobs;
    const std::vector<std::string> names = namesIn(folder_);
    for (const std::string& n : names)
        if (endsWith(n, kJobEnd)) jobs.insert(stemOf(n));
    // A kill between a job's write and its held form's removal leaves both: the
    // job is whole, and the held form would queue the call a second time.
    for (const std::string& n : names)
        if (!jobs.count(stemOf(n)) ? !endsWith(n, kHeldEnd) : endsWith(n, kHeldEnd))
            unlink((folder_ + "/" + n).c_str());
    return true;
}

std::string UploadQueue::newName(const UploadCall& call) {
    // Named by the call's start, so that calls go in the order they were made
    // even when a later one was written first; the number sets apart calls of
    // the same millisecond.
    std::string stem;
    do {
        char id[64];
        std::snprintf(id, sizeof id, "%014lld-%04llu", static_cast<long long>(call.startMs),
                      static_cast<unsigned long long>(sequence_++ % 10000));
        stem = id;
    } while (access((folder_ + "/" + stem + kJobEnd).c_str(), F_OK) == 0 ||
             access((folder_ + "/" + stem + kHeldEnd).c_str(), F_OK) == 0);
    return stem;
}

std::string UploadQueue::hold(const UploadCall& call, const std::string& name) {
    const std::string stem = name.empty() ? newName(call) : name;
    std::string error;
    const std::string path = folder_ + "/" + stem + kHeldEnd;
    if (!writeWholeFile(path, toJson(call) + "\n", error) || !syncPath(path, O_RDONLY)) return {};
    return stem;
}

void UploadQueue::release(const std::string& name) {
    if (!name.empty()) unlink((folder_ + "/" + name + kHeldEnd).c_str());
}

std::vector<std::pair<std::string, UploadCall>> UploadQueue::held() {
    std::vector<std::pair<std::string, UploadCall>> out;
    for (const std::string& n : namesIn(folder_)) {
        if (!endsWith(n, kHeldEnd)) continue;
        std::ifstream in(folder_ + "/" + n);
        std::stringstream text;
        text << in.rdbuf();
        UploadCall c;
        if (fromJson(text.str(), c))
            out.emplace_back(stemOf(n), std::move(c));
        else
            unlink((folder_ + "/" + n).c_str());
    }
    return out;
}

bool UploadQueue::add(const UploadCall& call, const std::string& audioPath, std::int64_t now,
                      std::string& error, const std::string& name) {
    const std::string stem = name.empty() ? newName(call) : name;
    const std::string audioName = stem + extensionOf(audioPath);
    const std::string audio = folder_ + "/" + audioName;
    // Without its job it is not ours yet: what a kill left there goes first.
    unlink(audio.c_str());
    if (link(audioPath.c_str(), audio.c_str()) != 0 && !copyFile(audioPath, audio)) {
        error = "cannot keep " + audioPath + " for upload: " + std::strerror(errno);
        unlink(audio.c_str());
        return false;
    }
    nlohmann::json job = {{"audio", audioName}, {"queued", now}};
    job["call"] = nlohmann::json::parse(toJson(call));
    const std::string jobPath = folder_ + "/" + stem + kJobEnd;
    if (!writeWholeFile(jobPath, job.dump() + "\n", error) || !syncPath(jobPath, O_RDONLY)) {
        if (error.empty()) error = jobPath + ": " + std::strerror(errno);
        unlink(jobPath.c_str());
        unlink(audio.c_str());
        return false;
    }
    release(name);
    syncPath(folder_, O_RDONLY | O_DIRECTORY);
    return true;
}

std::vector<UploadJob> UploadQueue::jobs() {
    std::vector<UploadJob> out;
    for (const std::string& n : namesIn(folder_)) {
        if (!endsWith(n, kJobEnd)) continue;
        std::ifstream in(folder_ + "/" + n);
        std::stringstream text;
        text << in.rdbuf();
        const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
        UploadJob job;
        job.id = stemOf(n);
        bool ok = j.is_object() && j.contains("audio") && j["audio"].is_string() &&
                  j.contains("call") && fromJson(j["call"].dump(), job.call);
        if (ok) {
            job.audio = folder_ + "/" + j["audio"].get<std::string>();
            job.queuedAt = j.value("queued", std::int64_t{0});
            ok = access(job.audio.c_str(), R_OK) == 0;
        }
        if (!ok) {
            remove(job);  // not ours, or its audio is gone: it can never be sent
            continue;
        }
        out.push_back(std::move(job));
    }
    return out;
}

void UploadQueue::remove(const UploadJob& job) {
    // The job first: without it, the audio is swept at the next start.
    unlink((folder_ + "/" + job.id + kJobEnd).c_str());
    if (!job.audio.empty()) unlink(job.audio.c_str());
}

std::size_t UploadQueue::size() {
    std::size_t n = 0;
    for (const std::string& name : namesIn(folder_)) n += endsWith(name, kJobEnd);
    return n;
}

std::uint64_t UploadQueue::bytes() {
    std::uint64_t n = 0;
    for (const std::string& name : namesIn(folder_)) n += fileBytes(folder_ + "/" + name);
    return n;
}

std::size_t UploadQueue::trim(std::int64_t now, std::int64_t maxAgeSeconds,
                              std::uint64_t maxBytes) {
    std::vector<UploadJob> all = jobs();
    std::uint64_t total = maxBytes ? bytes() : 0;
    std::size_t removed = 0;
    for (const UploadJob& j : all) {
        const bool tooOld = maxAgeSeconds > 0 && now - j.queuedAt > maxAgeSeconds;
        const bool tooBig = maxBytes > 0 && total > maxBytes;
        if (!tooOld && !tooBig) break;
        const std::uint64_t b = fileBytes(j.audio) + fileBytes(folder_ + "/" + j.id + kJobEnd);
        remove(j);
        total = total > b ? total - b : 0;
        ++removed;
    }
    return removed;
}
