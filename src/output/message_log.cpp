#include "output/message_log.h"

#include <cstdio>
#include <memory>

#include "output/event_bus.h"
#include "output/file_writer.h"
#include "output/output_worker.h"
#include "platform/platform_messages.h"

namespace {

class MessageLogOutput : public EventSink {
  public:
    MessageLogOutput(const std::string& name, std::FILE* f, bool waitWhenFull)
        : worker_({name, 1 << 16, waitWhenFull}, std::make_shared<LinesFileWriter>(f),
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
