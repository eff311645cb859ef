/*
 * Maps PC bytes to wide characters, using a table that is built through iconv on the first byte
 * from 0x80 up and then kept.
 */
#include "platform/cp437.h"

#include <iconv.h>

#include <array>

namespace {

// The upper half converted once through the C library's code page 437 converter.
std::array<wchar_t, 128> makeUpperHalf() {
    std::array<wchar_t, 128> table{};
    iconv_t cd = iconv_open("WCHAR_T", "CP437");
    // Without the converter the table stays all zero, which callers read as no conversion.
    if (cd == reinterpret_cast<iconv_t>(-1)) return table;
    for (int i = 0; i < 128; ++i) {
        char in = static_cast<char>(0x80 + i);
        wchar_t out = 0;
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(&out);
        std::size_t inLeft = 1, outLeft = sizeof out;
        // A byte that fails leaves its entry 0 and the loop goes on.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1))
            table[i] = out;
    }
    iconv_close(cd);
    return table;
}

}  // namespace

wchar_t cp437Char(unsigned char byte) {
    if (byte < 0x80) return static_cast<wchar_t>(byte);
    static const std::array<wchar_t, 128> upper = makeUpperHalf();
    return upper[byte - 0x80];
}
