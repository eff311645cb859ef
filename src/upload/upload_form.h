// What the servers share in their forms of a call: the audio's media type, the
// file's name, and how an HTTP answer is read.
#pragma once

#include <string>

#include "upload/http_client.h"
#include "upload/uploader.h"

// "audio/flac", "audio/mpeg"... from the file's extension.
std::string audioMediaType(const std::string& path);
std::string baseName(const std::string& path);
// 2xx accepted; a 4xx the server's final word (a key, a field, a file it will
// not take); anything else, or no answer, tried again.
UploadOutcome outcomeOf(const HttpAnswer& a);
// The answer's first line, for a report.
std::string answerText(const HttpAnswer& a);
