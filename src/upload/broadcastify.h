// Broadcastify Calls' upload, in two steps: a form with the API key, the
// system's id, the call's length and its metadata (trunk-recorder's call
// JSON) answers "0 <address>", and the audio is then PUT to that address.
// "1 SKIPPED" (another site sent the call) and "1 REJECTED" are its final word.
#pragma once

#include <memory>
#include <string>

#include "upload/uploader.h"

struct BroadcastifyTarget {
    std::string url = "https://api.broadcastify.com/call-upload";
    std::string key;  // never shown
    unsigned system = 0;
};

std::unique_ptr<UploadService> broadcastifyService(BroadcastifyTarget target);
