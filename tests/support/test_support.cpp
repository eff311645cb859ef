#include "support/test_support.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

void resetScreen(int rows) {
    setRenderer(std::make_unique<NullRenderer>());
    Screen& s = screen();
    s.setRows(rows);
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= Screen::kColumns; ++c) s.put(r, c, ' ', 7);
    s.cursorRow = 1;
    s.cursorCol = 1;
    s.textColor = 7;
    s.wrap = false;
    clearKeys();
}

std::string screenText(int row, int col, int len) {
    return screen().rowText(row).substr(col - 1, len);
}

int screenColour(int row, int col) {
    return screen().at(row, col).color;
}

namespace {

// Every scratch folder a test process made, removed when it exits (a forked
// child's exit leaves them to the parent). CALLHOUND_KEEP_TEST_DIRS keeps them
// for a look after a failure.
struct TempDirs {
    pid_t owner = getpid();
    std::vector<std::string> made;
    ~TempDirs() {
        if (getpid() != owner || std::getenv("CALLHOUND_KEEP_TEST_DIRS")) return;
        for (const std::string& d : made) {
            std::error_code ec;
            // A test may have left a folder unwritable; open it up to remove it.
            for (auto it = std::filesystem::recursive_directory_iterator(
                     d, std::filesystem::directory_options::skip_permission_denied, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                if (it->is_directory(ec))
                    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                 std::filesystem::perm_options::add, ec);
            std::filesystem::permissions(d, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
            std::filesystem::remove_all(d, ec);
        }
    }
};

TempDirs& tempDirs() {
    static TempDirs dirs;
    return dirs;
}

}  // namespace

std::string makeTempDir() {
    char tmpl[] = "/tmp/callhound-test-XXXXXX";
    char* d = mkdtemp(tmpl);
    if (!d) return {};
    tempDirs().made.emplace_back(d);
    return d;
}

std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

pid_t currentThreadId() {
    return static_cast<pid_t>(syscall(SYS_gettid));
}

long threadSyscall(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    if (!(in >> number)) return -1;
    return number;
}

std::string caseName(const std::string& text) {
    std::string name;
    bool wordStart = true;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || digit(c)) {
            name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            wordStart = false;
        } else if (c == '-') {
            name += "Minus";
            wordStart = true;
        } else if (c == '.' && i > 0 && digit(text[i - 1]) && i + 1 < text.size() &&
                   digit(text[i + 1])) {
            name += 'p';
        } else {
            wordStart = true;
        }
    }
    return name.empty() ? "Empty" : name;
}
