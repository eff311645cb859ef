/*
 * Lists each warning and prints it on standard error, at once or, while holding is on, at the
 * release. Holding delays only the printing: a held text is already listed and counted. COM port
 * problems are kept apart, one text per port, and are neither printed nor counted. One mutex
 * guards all of it, with the count repeated in an atomic for polling.
 */
#include "platform/platform_messages.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/text_safety.h"

namespace {

struct Messages {
    std::mutex mutex;
    std::vector<std::string> all;
    std::vector<std::string> held;
    bool holding = false;
    std::string comProblem[5];
    std::atomic<std::size_t> count{0};
};

// Never destroyed: capture threads may report while the program exits.
Messages& messages() {
    static Messages* m = new Messages;
    return *m;
}

// Warnings quote file lines and device names; on a terminal, bytes of those that
// it would take as control codes (an escape sequence in a data file, say) are
// shown as '?' instead.
void printWarning(const std::string& text) {
    std::fprintf(stderr, "%s\n", visibleText(text, "\n\t").c_str());
}

}  // namespace

void platformWarning(const std::string& text) {
    Messages& m = messages();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.all.push_back(text);
    // Stored after the push, so a reader that sees the new count finds the text in the list.
    m.count.store(m.all.size(), std::memory_order_release);
    if (m.holding) {
        m.held.push_back(text);
        return;
    }
    // Printed under the lock, so warnings from several threads come out in list order.
    printWarning(text);
}

std::vector<std::string> platformWarnings() {
    Messages& m = messages();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.all;
}

std::size_t platformWarningCount() {
    return messages().count.load(std::memory_order_acquire);
}

std::string newestPlatformWarning() {
    Messages& m = messages();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.all.empty() ? std::string() : m.all.back();
}

void holdPlatformWarnings() {
    Messages& m = messages();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.holding = true;
}

void releasePlatformWarnings() {
    Messages& m = messages();
    std::lock_guard<std::mutex> lock(m.mutex);
    // The flag and the printing share one lock, so a new warning from another thread cannot get
    // ahead of the held ones.
    m.holding = false;
    for (const std::string& t : m.held) printWarning(t);
    m.held.clear();
}

std::string serialLineProblem(int comNumber) {
    if (comNumber < 1 || comNumber > 4) return {};
    Messages& m = messages();
    std::lock_guard<std::mutex> lock(m.mutex);
    return m.comProblem[comNumber];
}

void setSerialLineProblem(int comNumber, const std::string& text) {
    if (comNumber < 1 || comNumber > 4) return;
    Messages& m = messages();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.comProblem[comNumber] = text;
}

void clearPlatformWarnings() {
    Messages& m = messages();
    std::lock_guard<std::mutex> lock(m.mutex);
    m.all.clear();
    m.count.store(0, std::memory_order_release);
    // Held texts are dropped unprinted; holding itself stays as it was.
    m.held.clear();
    for (std::string& p : m.comProblem) p.clear();
}
