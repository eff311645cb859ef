#include "output/outputs.h"

#include "output/message_log.h"

void closeOutputs() {
    closeMessageLog();
}
