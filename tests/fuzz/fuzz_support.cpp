#include "fuzz_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/console.h"
#include "startup/fatal_stop.h"

namespace {

// Streams opened through fopen and not yet closed, numbered in opening order, so
// that a stop can close those opened after a given moment.
struct OpenStream {
    std::FILE* file;
    long serial;
};
constexpr int kMaxOpen = 256;
OpenStream openStreams[kMaxOpen];
int openCount = 0;
long nextSerial = 0;

void forget(std::FILE* f) {
    for (int i = 0; i < openCount; ++i)
        if (openStreams[i].file == f) {
            openStreams[i] = openStreams[--openCount];
            return;
        }
}

[[noreturn]] void throwFatal(const char* text) {
    throw FatalStopped{text};
}

void remember(std::FILE* f) {
    if (f && openCount < kMaxOpen) openStreams[openCount++] = OpenStream{f, nextSerial++};
}

}  // namespace

extern "C" {
std::FILE* __real_fopen(const char* name, const char* mode);
std::FILE* __real_fdopen(int fd, const char* mode);
int __real_fclose(std::FILE* f);

std::FILE* __wrap_fopen(const char* name, const char* mode) {
    std::FILE* f = __real_fopen(name, mode);
    remember(f);
    return f;
}

// The input files are opened as descriptors first (to refuse FIFOs and
// devices), then as streams: those are closed after a stop too.
std::FILE* __wrap_fdopen(int fd, const char* mode) {
    std::FILE* f = __real_fdopen(fd, mode);
    remember(f);
    return f;
}

int __wrap_fclose(std::FILE* f) {
    forget(f);
    return __real_fclose(f);
}
}

void closeOpenedSince(long serial) {
    for (int i = openCount - 1; i >= 0; --i)
        if (i < openCount && openStreams[i].serial >= serial) __wrap_fclose(openStreams[i].file);
}

long openSerial() {
    return nextSerial;
}

void fuzzFailure(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

namespace {

// The working folder changes below; paths the fuzzer was given must still work.
void makePathsAbsolute(int* argc, char*** argv) {
    static std::vector<std::string> kept;
    static std::vector<char*> args;
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) fuzzFailure("no current folder");
    const std::string here = std::string(cwd) + "/";
    std::free(cwd);
    kept.reserve(*argc + 1);
    bool prefixGiven = false;
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        if (i > 0 && !a.empty() && a[0] != '-' && a[0] != '/') a = here + a;
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
            std::size_t n = std::strlen(flag);
            if (a.compare(0, n, flag) == 0) {
                if (a[n] != '/') a.insert(n, here);
                if (flag[1] == 'a') prefixGiven = true;
            }
        }
        kept.push_back(a);
    }
    if (!prefixGiven) kept.push_back("-artifact_prefix=" + here);
    for (std::string& a : kept) args.push_back(a.data());
    args.push_back(nullptr);
    *argc = static_cast<int>(kept.size());
    *argv = args.data();
}

}  // namespace

void fuzzSetUp(int* argc, char*** argv) {
    if (argc && argv) makePathsAbsolute(argc, argv);
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string dir = std::string(base) + "/callhound-fuzz-XXXXXX";
    if (!mkdtemp(dir.data()) || chdir(dir.c_str()) != 0) fuzzFailure("no working folder");
    // The folder goes when the run ends (the files inside are rewritten per
    // input); a run stopped by a finding leaves it, beside the finding.
    static const std::string folder = dir;
    std::atexit([] {
        if (DIR* d = opendir(folder.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    unlink((folder + "/" + e->d_name).c_str());
            closedir(d);
        }
        if (chdir("/") == 0) rmdir(folder.c_str());
    });
    if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("/dev/null", "w", stdout))
        fuzzFailure("cannot redirect the standard streams");
    setenv("TZ", "UTC0", 1);
    tzset();
    setRenderer(std::make_unique<NullRenderer>());
    setTextRows(43);
    setFatalStopHandler(throwFatal);
}

void writeInput(const char* name, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = __real_fopen(name, "wb");
    if (!f) fuzzFailure("cannot write the input file");
    if (size && std::fwrite(data, 1, size, f) != size) fuzzFailure("short write of the input");
    __real_fclose(f);
}

bool fatalGuarded(void (*body)(void*), void* context, std::string* text) {
    long since = openSerial();
    try {
        body(context);
        return true;
    } catch (const FatalStopped& stop) {
        if (text) *text = stop.text;
        closeOpenedSince(since);
        return false;
    }
}
