// The system file record: name, plan letter and the channel table.
#pragma once

#include <cstdint>

#include "trunk/channel_record.h"

class SystemFile {
  public:
    SystemFile();
    virtual ~SystemFile();  // destroys the channels, blanks rows 6 to 33
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    void save(const char* fileName, const char* mapText, int writeAltNumbers, int writeChannels,
              const char* nameOverride);

    char* name = nullptr;
    ChannelRecord* channels = nullptr;  // 29 records
    std::int32_t* channelCountRef = nullptr;
    char plan = '-';
};
