// rdio-scanner's call upload (POST <server>/api/call-upload, a multipart form
// with the API key of that server and the system's number there).
#pragma once

#include <memory>
#include <string>

#include "upload/uploader.h"

struct RdioTarget {
    std::string server;  // http://host:3000
    std::string key;     // never shown
    unsigned system = 0;
};

std::unique_ptr<UploadService> rdioScannerService(RdioTarget target);
