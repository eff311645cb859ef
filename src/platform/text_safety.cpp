#include "platform/text_safety.h"

#include <cstdio>

namespace {

bool kept(char c, std::string_view keep) {
    return keep.find(c) != std::string_view::npos;
}

}  // namespace

std::string visibleText(std::string_view text, std::string_view keep) {
    std::string out(text);
    for (char& c : out)
        if (isControlByte(static_cast<unsigned char>(c)) && !kept(c, keep)) c = kSubstituteChar;
    return out;
}

void makeVisible(char* text, std::string_view keep) {
    for (char* p = text; *p; ++p)
        if (isControlByte(static_cast<unsigned char>(*p)) && !kept(*p, keep)) *p = kSubstituteChar;
}

namespace {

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

}  // namespace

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
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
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
    for (char c : text) {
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
