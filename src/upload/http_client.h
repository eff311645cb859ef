// HTTP requests for the uploaders, through libcurl loaded only when an uploader
// is set: a monitor that uploads nothing never maps it. Blocking calls, made on
// an uploader's own thread, each bounded in time.
#pragma once

#include <atomic>
#include <string>
#include <vector>

// One part of a multipart form: a value, or a file sent with its name and type.
struct FormPart {
    std::string name;
    std::string value;  // the value, or the file's path when `file`
    bool file = false;
    std::string fileName;  // what the server is told the file is called
    std::string type;      // its media type

    static FormPart text(std::string name, std::string value) {
        FormPart p;
        p.name = std::move(name);
        p.value = std::move(value);
        return p;
    }
    static FormPart attached(std::string name, std::string path, std::string fileName,
                             std::string type) {
        FormPart p;
        p.name = std::move(name);
        p.value = std::move(path);
        p.file = true;
        p.fileName = std::move(fileName);
        p.type = std::move(type);
        return p;
    }
};

struct HttpAnswer {
    bool reached = false;  // an answer came (any status)
    long status = 0;
    std::string body;   // the first few kilobytes
    std::string error;  // why not reached
};

struct HttpLimits {
    long connectSeconds = 10;
    long totalSeconds = 60;
};

class HttpClient {
  public:
    // Loads libcurl; false with `why` when it cannot be had.
    static bool available(std::string& why);

    // `stop`, when it becomes true, ends a request under way (the program ends).
    explicit HttpClient(const std::atomic<bool>* stop = nullptr, HttpLimits limits = {})
        : stop_(stop), limits_(limits) {}

    HttpAnswer postForm(const std::string& url, const std::vector<FormPart>& parts) const;
    // The file as the request's body.
    HttpAnswer putFile(const std::string& url, const std::string& path,
                       const std::string& type) const;

  private:
    const std::atomic<bool>* stop_;
    HttpLimits limits_;
};
