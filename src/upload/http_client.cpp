#include "upload/http_client.h"

#ifdef CALLHOUND_HAVE_CURL
#include <curl/curl.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

// The few functions of libcurl the uploads use, found once.
struct Curl {
    CURLcode (*globalInit)(long);
    CURL* (*easyInit)();
    CURLcode (*setopt)(CURL*, CURLoption, ...);
    CURLcode (*perform)(CURL*);
    CURLcode (*getinfo)(CURL*, CURLINFO, ...);
    void (*cleanup)(CURL*);
    const char* (*strerror)(CURLcode);
    curl_mime* (*mimeInit)(CURL*);
    curl_mimepart* (*addpart)(curl_mime*);
    CURLcode (*mimeName)(curl_mimepart*, const char*);
    CURLcode (*mimeData)(curl_mimepart*, const char*, size_t);
    CURLcode (*mimeFiledata)(curl_mimepart*, const char*);
    CURLcode (*mimeFilename)(curl_mimepart*, const char*);
    CURLcode (*mimeType)(curl_mimepart*, const char*);
    void (*mimeFree)(curl_mime*);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFree)(curl_slist*);
};

Curl curl;
bool loaded = false;
std::string loadError;

template <typename F>
bool find(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    if (!f) loadError = std::string("libcurl has no ") + name;
    return f != nullptr;
}

bool load() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            const char* e = dlerror();
            loadError = std::string("cannot load libcurl (") + (e ? e : "not found") +
                        "); install libcurl4";
            return;
        }
        Curl c{};
        if (!find(lib, "curl_global_init", c.globalInit) ||
            !find(lib, "curl_easy_init", c.easyInit) || !find(lib, "curl_easy_setopt", c.setopt) ||
            !find(lib, "curl_easy_perform", c.perform) ||
            !find(lib, "curl_easy_getinfo", c.getinfo) ||
            !find(lib, "curl_easy_cleanup", c.cleanup) ||
            !find(lib, "curl_easy_strerror", c.strerror) ||
            !find(lib, "curl_mime_init", c.mimeInit) ||
            !find(lib, "curl_mime_addpart", c.addpart) ||
            !find(lib, "curl_mime_name", c.mimeName) || !find(lib, "curl_mime_data", c.mimeData) ||
            !find(lib, "curl_mime_filedata", c.mimeFiledata) ||
            !find(lib, "curl_mime_filename", c.mimeFilename) ||
            !find(lib, "curl_mime_type", c.mimeType) || !find(lib, "curl_mime_free", c.mimeFree) ||
            !find(lib, "curl_slist_append", c.slistAppend) ||
            !find(lib, "curl_slist_free_all", c.slistFree))
            return;
        // Once, before any thread uses it (libcurl's rule).
        if (c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            loadError = "libcurl would not start";
            return;
        }
        curl = c;
        loaded = true;
    });
    return loaded;
}

constexpr std::size_t kBodyKept = 4096;

std::size_t keepBody(char* data, std::size_t size, std::size_t n, void* user) {
    std::string& body = *static_cast<std::string*>(user);
    const std::size_t bytes = size * n;
    if (body.size() < kBodyKept) body.append(data, std::min(bytes, kBodyKept - body.size()));
    return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* stop = static_cast<const std::atomic<bool>*>(user);
    return stop && stop->load() ? 1 : 0;
}

// The common part of every request: limits, no signals (threads), the answer kept.
HttpAnswer run(CURL* h, const std::string& url, const HttpLimits& limits,
               const std::atomic<bool>* stop, curl_slist* headers) {
    HttpAnswer a;
    curl.setopt(h, CURLOPT_URL, url.c_str());
    curl.setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl.setopt(h, CURLOPT_TIMEOUT, limits.totalSeconds);
    curl.setopt(h, CURLOPT_USERAGENT, "callhound/" CALLHOUND_VERSION);
    curl.setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.setopt(h, CURLOPT_WRITEFUNCTION, keepBody);
    curl.setopt(h, CURLOPT_WRITEDATA, &a.body);
    curl.setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl.setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl.setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
    if (headers) curl.setopt(h, CURLOPT_HTTPHEADER, headers);
    const CURLcode r = curl.perform(h);
    if (r == CURLE_OK) {
        a.reached = true;
        curl.getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
    } else {
        a.error = curl.strerror(r);
    }
    return a;
}

HttpAnswer notLoaded() {
    HttpAnswer a;
    a.error = loadError;
    return a;
}

}  // namespace

bool HttpClient::available(std::string& why) {
    if (load()) return true;
    why = loadError;
    return false;
}

HttpAnswer HttpClient::postForm(const std::string& url, const std::vector<FormPart>& parts) const {
    if (!load()) return notLoaded();
    CURL* h = curl.easyInit();
    if (!h) return notLoaded();
    curl_mime* form = curl.mimeInit(h);
    for (const FormPart& p : parts) {
        curl_mimepart* part = curl.addpart(form);
        curl.mimeName(part, p.name.c_str());
        if (p.file) {
            curl.mimeFiledata(part, p.value.c_str());
            curl.mimeFilename(part, p.fileName.c_str());
        } else {
            curl.mimeData(part, p.value.data(), p.value.size());
            if (!p.fileName.empty()) curl.mimeFilename(part, p.fileName.c_str());
        }
        if (!p.type.empty()) curl.mimeType(part, p.type.c_str());
    }
    curl.setopt(h, CURLOPT_MIMEPOST, form);
    // No "Expect: 100-continue" wait before the body.
    curl_slist* headers = curl.slistAppend(nullptr, "Expect:");
    HttpAnswer a = run(h, url, limits_, stop_, headers);
    curl.cleanup(h);
    curl.mimeFree(form);
    curl.slistFree(headers);
    return a;
}

HttpAnswer HttpClient::putFile(const std::string& url, const std::string& path,
                               const std::string& type) const {
    if (!load()) return notLoaded();
    struct stat st {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || fstat(fileno(f), &st) != 0) {
        if (f) std::fclose(f);
        HttpAnswer a;
        a.error = "cannot read " + path;
        return a;
    }
    CURL* h = curl.easyInit();
    if (!h) {
        std::fclose(f);
        return notLoaded();
    }
    curl.setopt(h, CURLOPT_UPLOAD, 1L);
    curl.setopt(h, CURLOPT_READDATA, f);
    curl.setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    curl_slist* headers = curl.slistAppend(nullptr, ("Content-Type: " + type).c_str());
    headers = curl.slistAppend(headers, "Expect:");
    HttpAnswer a = run(h, url, limits_, stop_, headers);
    curl.cleanup(h);
    curl.slistFree(headers);
    std::fclose(f);
    return a;
}

#else

bool HttpClient::available(std::string& why) {
    why = "this build has no uploads (built without libcurl's headers)";
    return false;
}

HttpAnswer HttpClient::postForm(const std::string&, const std::vector<FormPart>&) const {
    return {false, 0, {}, "no uploads in this build"};
}

HttpAnswer HttpClient::putFile(const std::string&, const std::string&, const std::string&) const {
    return {false, 0, {}, "no uploads in this build"};
}

#endif
