// One server's calls waiting on disk until the server has taken them: a job
// file (the call's facts) and its audio, a hard link to the recording (or a
// copy), so that the recordings' own retention never takes a call still owed.
// A job exists once its file is renamed into place, so a kill at any moment
// leaves either the whole job or none; audio left without a job is swept at
// the next start. Used by one thread, the uploader's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "upload/upload_call.h"

struct UploadJob {
    std::string id;             // orders the jobs: the call's start, oldest first
    std::string audio;          // the audio's path in the queue
    std::int64_t queuedAt = 0;  // wall clock, seconds
    UploadCall call;
};

class UploadQueue {
  public:
    // The folder is made when missing; false with `error` when it cannot be.
    bool open(const std::string& folder, std::string& error);

    // A call whose recording is not written yet, kept on disk so that a kill
    // before it is does not lose it (again with the same name when the call
    // changes). Returns its name, empty when the disk would not take it.
    std::string hold(const UploadCall& call, const std::string& name = {});
    void release(const std::string& name);
    // The calls held when the queue was opened.
    std::vector<std::pair<std::string, UploadCall>> held();

    // Queues the call with the audio at `audioPath` (linked, else copied), in
    // place of its held form `name` if it has one. False with `error` when the
    // disk would not take it.
    bool add(const UploadCall& call, const std::string& audioPath, std::int64_t now,
             std::string& error, const std::string& name = {});
    // The jobs, oldest first (the ones whose files cannot be read are removed).
    std::vector<UploadJob> jobs();
    void remove(const UploadJob& job);
    std::size_t size();
    std::uint64_t bytes();
    // Removes the oldest jobs while any is older than `maxAgeSeconds` or the
    // queue is over `maxBytes` (0: no limit). Returns how many went.
    std::size_t trim(std::int64_t now, std::int64_t maxAgeSeconds, std::uint64_t maxBytes);

    const std::string& folder() const { return folder_; }

  private:
    std::string newName(const UploadCall& call);
    std::string folder_;
    std::uint64_t sequence_ = 0;
};
