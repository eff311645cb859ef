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
