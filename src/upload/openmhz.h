// OpenMHz's upload (POST <server>/<system's short name>/upload, a multipart
// form with the system's API key; the audio as M4A or MP3).
#pragma once

#include <memory>
#include <string>

#include "upload/uploader.h"

struct OpenMhzTarget {
    std::string system;  // https://api.openmhz.com/mysys
    std::string key;     // never shown
};

std::unique_ptr<UploadService> openMhzService(OpenMhzTarget target);
