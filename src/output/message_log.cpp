#include "output/message_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "output/event_bus.h"
#include "output/output_worker.h"
#include "platform/platform_messages.h"

namespace {

// Every line goes to the file whole, as it comes: a reader following the file sees
// every message at once, a killed run leaves only whole lines, and a write that
// fails (a full disk) is seen at that line and reported by the worker.
class LineFileWriter : public OutputWriter {
  public:
    explicit LineFileWriter(std::FILE* f) : file_(f) {}
    ~LineFileWriter() override { close(); }
    bool write(const OutputItem& item, std::string& error) override {
        if (!file_) return false;
        errno = 0;
        if (std::fwrite(item.text.data(), 1, item.text.size(), file_) == item.text.size() &&
            std::fflush(file_) == 0)
            return true;
        error = std::strerror(errno != 0 ? errno : EIO);
        std::clearerr(file_);
        return false;
    }
    void idle() override {
        if (file_) std::fflush(file_);
    }
    void close() override {
        if (file_) std::fclose(file_);
        file_ = nullptr;
    }

  private:
    std::FILE* file_;
};

class MessageLogOutput : public EventSink {
  public:
    MessageLogOutput(const std::string& name, std::FILE* f, bool waitWhenFull)
        : worker_({name, 1 << 16, waitWhenFull}, std::make_shared<LineFileWriter>(f),
                  [](const std::string& text) { platformWarning(text); }) {}
    void message(const event::Header&, const event::Message& m) override {
        OutputItem item;
        item.text = messageLogLine(m.value, m.bad);
        item.text += '\n';
        worker_.push(std::move(item));
    }
    OutputWorker worker_;
};

std::unique_ptr<MessageLogOutput> output;

}  // namespace

bool openMessageLog(const std::string& fileName, bool waitWhenFull) {
    closeMessageLog();
    std::FILE* f = std::fopen(fileName.c_str(), "a");
    if (!f) return false;
    output = std::make_unique<MessageLogOutput>("TRACKMSGLOG " + fileName, f, waitWhenFull);
    eventBus().subscribe(output.get());
    return true;
}

void closeMessageLog() {
    if (!output) return;
    eventBus().unsubscribe(output.get());
    output->worker_.finish(std::chrono::seconds(2));
    output.reset();
}

bool messageLogOpen() {
    return output != nullptr;
}

unsigned long long messageLogDropped() {
    return output ? output->worker_.dropped() : 0;
}

std::string messageLogLine(std::uint32_t value, bool bad) {
    char line[16];
    std::snprintf(line, sizeof line, "%07X %c", static_cast<unsigned>(value & 0x0FFFFFFF),
                  bad ? 'B' : 'G');
    return line;
}

std::string messageLogLine(const ControlMessage& m) {
    return messageLogLine(m.value, m.bad);
}
