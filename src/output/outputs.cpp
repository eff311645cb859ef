#include "output/outputs.h"

#include "output/call_recording.h"
#include "output/message_log.h"

void closeOutputs() {
    stopCallRecording();
    closeMessageLog();
}
