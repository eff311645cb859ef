#include "upload/upload_form.h"

#include <strings.h>

std::string audioMediaType(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    struct Type {
        const char* ext;
        const char* type;
    };
    static const Type kTypes[] = {
        {"flac", "audio/flac"}, {"opus", "audio/ogg"}, {"ogg", "audio/ogg"},
        {"wav", "audio/wav"},   {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"},
    };
    for (const Type& t : kTypes)
        if (strcasecmp(ext.c_str(), t.ext) == 0) return t.type;
    return "application/octet-stream";
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string answerText(const HttpAnswer& a) {
    if (!a.reached) return a.error;
    std::string line = a.body.substr(0, a.body.find('\n'));
    if (line.size() > 120) line = line.substr(0, 117) + "...";
    // What a server says goes to the screen: nothing but printable text.
    for (char& ch : line)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = ' ';
    return "HTTP " + std::to_string(a.status) + (line.empty() ? "" : ": " + line);
}

UploadOutcome outcomeOf(const HttpAnswer& a) {
    UploadOutcome o;
    o.detail = answerText(a);
    if (!a.reached) return o;
    if (a.status >= 200 && a.status < 300)
        o.result = UploadResult::accepted;
    else if (a.status >= 400 && a.status < 500 && a.status != 408 && a.status != 429)
        o.result = UploadResult::refused;
    return o;
}
