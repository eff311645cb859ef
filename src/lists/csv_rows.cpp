#include "lists/csv_rows.h"

#include <array>
#include <cstdint>

#include "platform/cp437.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// The separator of the first line that holds anything: the one it uses most
// outside quotes, a comma when it uses none.
char separatorOf(std::string_view text) {
    std::size_t counts[3] = {0, 0, 0};
    const char seps[3] = {',', ';', '\t'};
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\n') {
            if (counts[0] + counts[1] + counts[2] > 0) break;
            continue;
        }
        for (int i = 0; i < 3; ++i) counts[i] += c == seps[i];
    }
    int best = 0;
    for (int i = 1; i < 3; ++i)
        if (counts[i] > counts[best]) best = i;
    return seps[best];
}

}  // namespace

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::vector<CsvRow> csvRows(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const char sep = separatorOf(text);
    std::vector<CsvRow> rows;
    CsvRow row;
    std::string field;
    bool quoted = false, fieldQuoted = false, rowStarted = false;
    int line = 1;
    auto endField = [&] {
        row.fields.push_back(fieldQuoted ? field : trimmed(field));
        field.clear();
        fieldQuoted = false;
    };
    auto endRow = [&] {
        endField();
        bool empty = true;
        for (const std::string& f : row.fields) empty = empty && f.empty();
        const bool comment = !row.fields[0].empty() && row.fields[0][0] == '#';
        if (!empty && !comment) rows.push_back(row);
        row = CsvRow{};
        rowStarted = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!rowStarted) {
            row.line = line;
            rowStarted = true;
        }
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') ++line;
                if (c != '\r') field += c;
            }
            continue;
        }
        if (c == '"' && trimmed(field).empty()) {
            field.clear();
            quoted = fieldQuoted = true;
        } else if (c == sep) {
            endField();
        } else if (c == '\n') {
            endRow();
            ++line;
        } else if (c != '\r') {
            field += c;
        }
    }
    if (rowStarted) endRow();
    return rows;
}

std::u32string decodeFileText(std::string_view bytes, bool* wasUtf8) {
    std::u32string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    bool utf8 = true;
    while (i < bytes.size() && utf8) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= bytes.size()) {
            utf8 = false;
            break;
        }
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((n & 0xC0) != 0x80) utf8 = false;
            c = (c << 6) | (n & 0x3F);
        }
        // Overlong forms and surrogates are not UTF-8 either.
        static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) utf8 = false;
        out += c;
        i += static_cast<std::size_t>(extra) + 1;
    }
    if (wasUtf8) *wasUtf8 = utf8;
    if (utf8) return out;
    out.clear();
    for (char b : bytes) out += static_cast<char32_t>(static_cast<unsigned char>(b));
    return out;
}

std::u32string decodeText(std::string_view bytes, bool utf8) {
    if (utf8) return decodeFileText(bytes);
    std::u32string out;
    for (char b : bytes) out += static_cast<char32_t>(static_cast<unsigned char>(b));
    return out;
}

std::string pcTitle(std::u32string_view text, std::size_t limit, bool* cut) {
    static const std::array<char32_t, 128> upper = [] {
        std::array<char32_t, 128> t{};
        for (int i = 0; i < 128; ++i)
            t[static_cast<std::size_t>(i)] =
                static_cast<char32_t>(cp437Char(static_cast<unsigned char>(0x80 + i)));
        return t;
    }();
    std::string out;
    for (char32_t c : text) {
        if (c == '"') {
            out += '\'';
        } else if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            char byte = '?';
            for (std::size_t i = 0; i < upper.size(); ++i)
                if (upper[i] == c) {
                    byte = static_cast<char>(0x80 + i);
                    break;
                }
            out += byte;
        }
    }
    out = trimmed(out);
    if (cut) *cut = out.size() > limit;
    if (out.size() > limit) out = trimmed(out.substr(0, limit));
    return out;
}

std::string utf8FromPc(std::string_view title) {
    std::string out;
    for (char b : title) {
        const auto byte = static_cast<unsigned char>(b);
        auto c = static_cast<std::uint32_t>(byte < 0x80 ? byte : cp437Char(byte));
        if (c == 0) c = '?';
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
