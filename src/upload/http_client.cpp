#include "upload/http_client.h"

#ifdef CALLHOUND_HAVE_CURL
#include <curl/curl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/shared_library.h"

namespace {

// The few functions of libcurl the uploads use.
// clang-format off
#define CALLHOUND_CURL_FUNCTIONS(X) \
    X(curl_global_init) \
    X(curl_easy_init) \
    X(curl_easy_setopt) \
    X(curl_easy_perform) \
    X(curl_easy_getinfo) \
    X(curl_easy_cleanup) \
    X(curl_easy_strerror) \
    X(curl_mime_init) \
    X(curl_mime_addpart) \
    X(curl_mime_name) \
    X(curl_mime_data) \
    X(curl_mime_filedata) \
    X(curl_mime_filename) \
    X(curl_mime_type) \
    X(curl_mime_free) \
    X(curl_slist_append) \
    X(curl_slist_free_all)
// clang-format on

struct Curl {
    CALLHOUND_CURL_FUNCTIONS(CALLHOUND_LIBRARY_FIELD)
};

const LibrarySpec kCurlLibrary{
    "the uploads (TRACKRDIO, TRACKOPENMHZ, TRACKBCFY)", "libcurl4", {"libcurl.so.4"}};

// OpenSSL (under the libcurl of Debian) cleans itself up at exit, from an
// exit handler that runs before the program's own: an upload still under way
// then, or the wait for the uploads at the end of a replay, would find it torn
// down and hang. Asked first, it leaves that to the end of the process.
struct Crypto {
    int (*init)(std::uint64_t, const void*);
};
const LibrarySpec kCryptoLibrary{"the uploads' TLS", "libssl3", {"libcrypto.so.3"}};
constexpr std::uint64_t kOpensslNoAtExit = 0x00080000;  // OPENSSL_INIT_NO_ATEXIT

void keepCryptoToTheEnd() {
    static const LoadedLibrary<Crypto> crypto(kCryptoLibrary, [](SharedLibrary& l, Crypto& c) {
        return l.bind(c.init, "OPENSSL_init_crypto");
    });
    std::string none;
    if (const Crypto* c = crypto.get(none)) c->init(kOpensslNoAtExit, nullptr);
}

const Curl* curlApi(std::string& error) {
    static const LoadedLibrary<Curl> loaded(kCurlLibrary, [](SharedLibrary& l, Curl& a) {
        if (!bindAll(l CALLHOUND_CURL_FUNCTIONS(CALLHOUND_LIBRARY_ENTRY))) return false;
        keepCryptoToTheEnd();
        // Once, before any thread uses it (libcurl's rule): the table is made once.
        return a.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return loaded.get(error);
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
HttpAnswer run(const Curl& curl, CURL* h, const std::string& url, const HttpLimits& limits,
               const std::atomic<bool>* stop, curl_slist* headers) {
    HttpAnswer a;
    curl.curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl.curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl.curl_easy_setopt(h, CURLOPT_TIMEOUT, limits.totalSeconds);
    curl.curl_easy_setopt(h, CURLOPT_USERAGENT, "callhound/" CALLHOUND_VERSION);
    curl.curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keepBody);
    curl.curl_easy_setopt(h, CURLOPT_WRITEDATA, &a.body);
    curl.curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl.curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, progress);
    curl.curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
    if (headers) curl.curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    const CURLcode r = curl.curl_easy_perform(h);
    if (r == CURLE_OK) {
        a.reached = true;
        curl.curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &a.status);
    } else {
        a.error = curl.curl_easy_strerror(r);
    }
    return a;
}

HttpAnswer notLoaded(const std::string& why) {
    HttpAnswer a;
    a.error = why;
    return a;
}

}  // namespace

bool HttpClient::available(std::string& why) {
    return curlApi(why) != nullptr;
}

HttpAnswer HttpClient::postForm(const std::string& url, const std::vector<FormPart>& parts) const {
    std::string why;
    const Curl* api = curlApi(why);
    if (!api) return notLoaded(why);
    const Curl& curl = *api;
    CURL* h = curl.curl_easy_init();
    if (!h) return notLoaded("libcurl would not start a request");
    curl_mime* form = curl.curl_mime_init(h);
    for (const FormPart& p : parts) {
        curl_mimepart* part = curl.curl_mime_addpart(form);
        curl.curl_mime_name(part, p.name.c_str());
        if (p.file) {
            curl.curl_mime_filedata(part, p.value.c_str());
            curl.curl_mime_filename(part, p.fileName.c_str());
        } else {
            curl.curl_mime_data(part, p.value.data(), p.value.size());
            if (!p.fileName.empty()) curl.curl_mime_filename(part, p.fileName.c_str());
        }
        if (!p.type.empty()) curl.curl_mime_type(part, p.type.c_str());
    }
    curl.curl_easy_setopt(h, CURLOPT_MIMEPOST, form);
    // No "Expect: 100-continue" wait before the body.
    curl_slist* headers = curl.curl_slist_append(nullptr, "Expect:");
    HttpAnswer a = run(curl, h, url, limits_, stop_, headers);
    curl.curl_easy_cleanup(h);
    curl.curl_mime_free(form);
    curl.curl_slist_free_all(headers);
    return a;
}

HttpAnswer HttpClient::putFile(const std::string& url, const std::string& path,
                               const std::string& type) const {
    std::string why;
    const Curl* api = curlApi(why);
    if (!api) return notLoaded(why);
    const Curl& curl = *api;
    struct stat st {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || fstat(fileno(f), &st) != 0) {
        if (f) std::fclose(f);
        HttpAnswer a;
        a.error = "cannot read " + path;
        return a;
    }
    CURL* h = curl.curl_easy_init();
    if (!h) {
        std::fclose(f);
        return notLoaded("libcurl would not start a request");
    }
    curl.curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl.curl_easy_setopt(h, CURLOPT_READDATA, f);
    curl.curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    curl_slist* headers = curl.curl_slist_append(nullptr, ("Content-Type: " + type).c_str());
    headers = curl.curl_slist_append(headers, "Expect:");
    HttpAnswer a = run(curl, h, url, limits_, stop_, headers);
    curl.curl_easy_cleanup(h);
    curl.curl_slist_free_all(headers);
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
