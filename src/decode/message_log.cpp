#include "decode/message_log.h"

namespace {
std::FILE* logFile = nullptr;
}

bool openMessageLog(const std::string& fileName) {
    closeMessageLog();
    logFile = std::fopen(fileName.c_str(), "a");
    return logFile != nullptr;
}

void closeMessageLog() {
    if (logFile) std::fclose(logFile);
    logFile = nullptr;
}

bool messageLogOpen() {
    return logFile != nullptr;
}

std::string messageLogLine(const ControlMessage& m) {
    char line[16];
    std::snprintf(line, sizeof line, "%07X %c", static_cast<unsigned>(m.value & 0x0FFFFFFF),
                  m.bad ? 'B' : 'G');
    return line;
}

void logMessage(const ControlMessage& m) {
    if (!logFile) return;
    std::fprintf(logFile, "%s\n", messageLogLine(m).c_str());
}
