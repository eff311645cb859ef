#include "output/message_log.h"

#include <cstdio>
#include <memory>

#include "output/event_bus.h"
#include "output/file_writer.h"
#include "output/output_worker.h"
#include "platform/platform_messages.h"

namespace {

// The lines are written in blocks: those of up to 100 ms at once (one write and
// one wake-up of the writer instead of one per message), and what is left at
// exit. A block is whole lines and goes to the file in one write, so a killed
// run leaves whole lines only.
constexpr auto kBlockTime = std::chrono::milliseconds(100);
constexpr std::size_t kBlockBytes = 32768;

class MessageLogOutput : public EventSink {
  public:
    MessageLogOutput(const std::string& name, std::FILE* f, bool waitWhenFull)
        : worker_({name, 1 << 16, waitWhenFull, kBlockTime, kBlockBytes},
                  std::make_shared<LinesFileWriter>(f),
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
