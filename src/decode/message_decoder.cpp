#include "decode/message_decoder.h"

#include "decode/frame_decoder.h"

namespace {
MessageDecoder* current = nullptr;
}

MessageDecoder* currentDecoder() {
    return current ? current : frameDecoder;
}

void setCurrentDecoder(MessageDecoder* decoder) {
    current = decoder;
}
