// The message texts of msg.txt, kept in reverse file order.
#pragma once

#include <cstdint>

struct MessageText {
    std::uint16_t number = 0;  // 1..16
    char type = 'M';           // 'M' or 'S'
    char* text = nullptr;
    MessageText* next = nullptr;
};

class MessageTextList {
  public:
    MessageTextList() = default;
    virtual ~MessageTextList();
    MessageTextList(const MessageTextList&) = delete;
    MessageTextList& operator=(const MessageTextList&) = delete;

    // Reads the file; a missing file leaves the list empty.
    void load(const char* fileName);

    MessageText* head = nullptr;
    int count = 0;
};
