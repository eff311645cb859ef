#include "upload/group_filter.h"

#include <cstdlib>

namespace {

bool hexId(const std::string& s, std::uint32_t& v) {
    if (s.empty() || s.size() > 6) return false;
    char* end = nullptr;
    const unsigned long n = std::strtoul(s.c_str(), &end, 16);
    if (*end != '\0' || s[0] == '-' || s[0] == '+') return false;
    v = static_cast<std::uint32_t>(n);
    return true;
}

std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const std::size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

}  // namespace

bool GroupFilter::parse(const std::string& text, std::string& error) {
    allowed_.clear();
    denied_.clear();
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        std::string item = trimmed(text.substr(at, comma - at));
        at = comma + 1;
        if (item.empty()) {
            if (comma == text.size()) break;
            continue;
        }
        const bool deny = item[0] == '!';
        if (deny) item = trimmed(item.substr(1));
        Range r{};
        const std::size_t dash = item.find('-');
        const bool ok = dash == std::string::npos
                            ? hexId(item, r.from) && (r.to = r.from, true)
                            : hexId(trimmed(item.substr(0, dash)), r.from) &&
                                  hexId(trimmed(item.substr(dash + 1)), r.to) && r.from <= r.to;
        if (!ok) {
            error = "\"" + item + "\" is not a group id (hexadecimal) or a range of them";
            return false;
        }
        (deny ? denied_ : allowed_).push_back(r);
    }
    return true;
}

bool GroupFilter::allows(std::uint32_t group) const {
    for (const Range& r : denied_)
        if (group >= r.from && group <= r.to) return false;
    if (allowed_.empty()) return true;
    for (const Range& r : allowed_)
        if (group >= r.from && group <= r.to) return true;
    return false;
}
