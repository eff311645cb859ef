// The message-text reader: any file gives a list of well-formed entries.
#include <cstring>

#include "db/message_texts.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzSetUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    writeInput("0001msg.txt", data, size);
    MessageTextList list;
    std::string stop;
    bool loaded = fatalGuarded(
        [](void* l) { static_cast<MessageTextList*>(l)->load("0001msg.txt"); }, &list, &stop);
    FUZZ_CHECK(loaded);  // no line of the file is a reason to stop
    int n = 0;
    for (const MessageText* m = list.head; m; m = m->next, ++n) {
        FUZZ_CHECK(m->number >= 1 && m->number <= 16);
        FUZZ_CHECK(m->type == 'M' || m->type == 'S');
        FUZZ_CHECK(m->text && std::strpbrk(m->text, "\r\n") == nullptr);
        FUZZ_CHECK(std::strlen(m->text) < 100);
    }
    FUZZ_CHECK(n == list.count);
    return 0;
}
