#include "platform/text_safety.h"

#include <cstdio>
#include <cstring>

namespace {

bool kept(char c, std::string_view keep) {
    return keep.find(c) != std::string_view::npos;
}

// Length of the well-formed UTF-8 sequence at the start of `t`, 0 when there is none.
std::size_t utf8SequenceLength(std::string_view t) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
    const auto cont = [&](std::size_t i) { return i < t.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char u = b(0);
    if (u < 0x80) return 1;
    if (u >= 0xC2 && u <= 0xDF) return cont(1) ? 2 : 0;
    if (u >= 0xE0 && u <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        if (u == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (u == 0xED && b(1) >= 0xA0) return 0;  // surrogates
        return 3;
    }
    if (u >= 0xF0 && u <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        if (u == 0xF0 && b(1) < 0x90) return 0;   // overlong
        if (u == 0xF4 && b(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

// The bytes of a C1 control code in UTF-8 (U+0080 to U+009F: U+009B is CSI to a
// terminal) at `i`, or 0. A byte 0x80 to 0x9F of its own is a letter of the PC's
// character set (DOS-era ID files), and a UTF-8 terminal takes it as no code.
std::size_t c1At(std::string_view t, std::size_t i) {
    if (static_cast<unsigned char>(t[i]) != 0xC2 || i + 1 >= t.size()) return 0;
    const auto next = static_cast<unsigned char>(t[i + 1]);
    return next >= 0x80 && next <= 0x9F ? 2 : 0;
}

// The length of what starts at `i`: a UTF-8 sequence, or one byte.
std::size_t stepAt(std::string_view t, std::size_t i) {
    const std::size_t n = utf8SequenceLength(t.substr(i));
    return n > 0 ? n : 1;
}

}  // namespace

std::string visibleText(std::string_view text, std::string_view keep) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (const std::size_t c1 = c1At(text, i)) {
            out += kSubstituteChar;
            i += c1;
            continue;
        }
        for (const std::size_t end = i + stepAt(text, i); i < end; ++i) {
            const char c = text[i];
            out += isControlByte(static_cast<unsigned char>(c)) && !kept(c, keep) ? kSubstituteChar
                                                                                  : c;
        }
    }
    return out;
}

void makeVisible(char* text, std::string_view keep) {
    // Never longer than it was: it fits where it was.
    const std::string shown = visibleText(text, keep);
    std::memcpy(text, shown.c_str(), shown.size() + 1);
}

std::string utf8Text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = utf8SequenceLength(text.substr(i));
        if (n > 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        const auto u = static_cast<unsigned char>(text[i++]);
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    return out;
}

std::string jsonEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t next = 0;  // where the next character starts
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        auto u = static_cast<unsigned char>(c);
        if (i == next) {
            if (const std::size_t c1 = c1At(text, i)) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x",
                              static_cast<unsigned char>(text[i + c1 - 1]) & 0xFF);
                out += esc;
                i += c1 - 1;
                next = i + 1;
                continue;
            }
            next = i + stepAt(text, i);
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (isControlByte(u)) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", u);
                    out += esc;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    std::size_t next = 0;  // where the next character starts
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == next) {
            if (const std::size_t c1 = c1At(text, i)) {
                out += kSubstituteChar;
                i += c1 - 1;
                next = i + 1;
                continue;
            }
            next = i + stepAt(text, i);
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '\t':
            case '\n':
                out += c;
                break;
            default:
                out += visibleChar(c);
        }
    }
    return out;
}

std::string csvField(std::string_view text) {
    std::string field = visibleText(text, "\t\r\n");
    bool quote = !field.empty() && (field.front() == ' ' || field.back() == ' ' ||
                                    field.front() == '\t' || field.back() == '\t');
    for (char c : field)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') quote = true;
    if (!quote) return field;
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}
