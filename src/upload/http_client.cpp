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
struct Curl {
    decltype(&curl_global_init) globalInit;
    decltype(&curl_easy_init) easyInit;
    decltype(&curl_easy_setopt) setopt;
    decltype(&curl_easy_perform) perform;
    decltype(&curl_easy_getinfo) getinfo;
    decltype(&curl_easy_cleanup) cleanup;
    decltype(&curl_easy_strerror) strerror;
    decltype(&curl_mime_init) mimeInit;
    decltype(&curl_mime_addpart) addpart;
    decltype(&curl_mime_name) mimeName;
    decltype(&curl_mime_data) mimeData;
    decltype(&curl_mime_filedata) mimeFiledata;
    decltype(&curl_mime_filename) mimeFilename;
    decltype(&curl_mime_type) mimeType;
    decltype(&curl_mime_free) mimeFree;
    decltype(&curl_slist_append) slistAppend;
    decltype(&curl_slist_free_all) slistFree;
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
    static const LoadedLibrary<Curl> loaded(kCurlLibrary, [](SharedLibrary& l, Curl& c) {
        const bool bound =
            l.bind(c.globalInit, "curl_global_init") && l.bind(c.easyInit, "curl_easy_init") &&
            l.bind(c.setopt, "curl_easy_setopt") && l.bind(c.perform, "curl_easy_perform") &&
            l.bind(c.getinfo, "curl_easy_getinfo") && l.bind(c.cleanup, "curl_easy_cleanup") &&
            l.bind(c.strerror, "curl_easy_strerror") && l.bind(c.mimeInit, "curl_mime_init") &&
            l.bind(c.addpart, "curl_mime_addpart") && l.bind(c.mimeName, "curl_mime_name") &&
            l.bind(c.mimeData, "curl_mime_data") && l.bind(c.mimeFiledata, "curl_mime_filedata") &&
            l.bind(c.mimeFilename, "curl_mime_filename") && l.bind(c.mimeType, "curl_mime_type") &&
            l.bind(c.mimeFree, "curl_mime_free") && l.bind(c.slistAppend, "curl_slist_append") &&
            l.bind(c.slistFree, "curl_slist_free_all");
        if (!bound) return false;
        keepCryptoToTheEnd();
        // Once, before any thread uses it (libcurl's rule): the table is made once.
        return c.globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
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
    CURL* h = curl.easyInit();
    if (!h) return notLoaded("libcurl would not start a request");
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
    HttpAnswer a = run(curl, h, url, limits_, stop_, headers);
    curl.cleanup(h);
    curl.mimeFree(form);
    curl.slistFree(headers);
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
    CURL* h = curl.easyInit();
    if (!h) {
        std::fclose(f);
        return notLoaded("libcurl would not start a request");
    }
    curl.setopt(h, CURLOPT_UPLOAD, 1L);
    curl.setopt(h, CURLOPT_READDATA, f);
    curl.setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
    curl_slist* headers = curl.slistAppend(nullptr, ("Content-Type: " + type).c_str());
    headers = curl.slistAppend(headers, "Expect:");
    HttpAnswer a = run(curl, h, url, limits_, stop_, headers);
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
