#include "synth/scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>

#include "synth/messages.h"

namespace synth {

const char* const kScenarioFormat =
    "Scenario: one event a line, TIME EVENT ARGUMENTS [xN]. TIME is in seconds from\n"
    "the start; xN sends the event N times back to back. Numbers are decimal or 0x\n"
    "hexadecimal; '#' or ';' starts a comment.\n"
    "  site SITE LCN                    site id with its control channel\n"
    "  singlesite SITE LCN              site id of a single-channel system\n"
    "  networked [SITE]                 site message of a networked system\n"
    "  group LCN GROUP CALLER [digital] [emergency]   group call (two messages)\n"
    "  individual LCN CALLER CALLEE     individual call (two messages)\n"
    "  groupupdate LCN GROUP [digital] [emergency]    group channel update\n"
    "  indivupdate LCN RADIO [digital] [f2]           individual channel update\n"
    "  patch PATCH GROUP                GROUP joins PATCH\n"
    "  affiliation RADIO GROUP          RADIO selects GROUP (0: leaves it)\n"
    "  raw HEX                          a 28-bit message in hexadecimal\n"
    "Extended Addressing (each event one frame; use them without the standard ones):\n"
    "  easystem SYSTEM LCN              system information; it also fills idle frames\n"
    "  easite SITE                      the site word (SITE 0-1023)\n"
    "  eaadjacent SITE LCN INDEX        a neighbour site (SITE 0-255, INDEX 1-15)\n"
    "  eagroup LCN GROUP CALLER [analog] [emergency] [update]   group call\n"
    "  eaindividual LCN CALLER CALLEE [digital]                 individual call\n"
    "  eaallcall LCN CALLER [digital]   call to every unit\n"
    "  ealogin RADIO GROUP              RADIO logs on to GROUP\n"
    "  eapatch SUPERGROUP MEMBER        MEMBER joins the patch SUPERGROUP\n"
    "  eapatchdelete SUPERGROUP         the patch is taken down\n"
    "  eaunit RADIO QUALIFIER           unit disable (0-2) or re-enable (3)\n"
    "  eastatus RADIO STATUS            a unit's status (STATUS 0-255)\n"
    "  idle                             idle frames up to TIME at least\n"
    "Ranges: SITE 0-63, LCN 0-31, GROUP and PATCH 0-2047, radios 0-16383;\n"
    "Extended Addressing: SYSTEM, GROUP and SUPERGROUP 0-65535, radios 0-1048575.\n";

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Decimal, or hexadecimal with 0x; no sign, no trailing characters.
bool parseNumber(const std::string& s, bool hexOnly, unsigned long& out) {
    std::size_t start = 0;
    int base = hexOnly ? 16 : 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        start = 2;
        base = 16;
    }
    if (start >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[start]))) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoul(s.c_str() + start, &end, base);
    return errno == 0 && *end == '\0';
}

struct LineReader {
    std::vector<std::string> words;
    std::size_t next = 2;  // after time and event
    std::string error;

    bool number(const char* what, unsigned long max, unsigned& out) {
        unsigned long v = 0;
        if (next >= words.size()) {
            error = std::string("missing ") + what;
            return false;
        }
        if (!parseNumber(words[next], false, v) || v > max) {
            error = std::string("bad ") + what + " '" + words[next] + "' (0 to " +
                    std::to_string(max) + ")";
            return false;
        }
        ++next;
        out = static_cast<unsigned>(v);
        return true;
    }

    // Optional flag words, in any order; anything else is an error.
    bool flags(const char* first, bool& a, const char* second, bool& b) {
        a = b = false;
        for (; next < words.size(); ++next) {
            const std::string w = lower(words[next]);
            if (w == first)
                a = true;
            else if (w == second)
                b = true;
            else {
                error = "unexpected '" + words[next] + "'";
                return false;
            }
        }
        return true;
    }

    bool end() {
        if (next < words.size()) {
            error = "unexpected '" + words[next] + "'";
            return false;
        }
        return true;
    }
};

constexpr unsigned long kSite = 63, kLcn = 31, kGroup = 2047, kRadio = 16383;
constexpr unsigned long kEaSite = 1023, kEaGroup = 65535, kEaRadio = 1048575;

// Optional flag words, any of three, in any order.
bool flagWords(LineReader& r, std::initializer_list<std::pair<const char*, bool*>> words) {
    for (auto& w : words) *w.second = false;
    for (; r.next < r.words.size(); ++r.next) {
        const std::string word = lower(r.words[r.next]);
        bool known = false;
        for (auto& w : words)
            if (word == w.first) *w.second = known = true;
        if (!known) {
            r.error = "unexpected '" + r.words[r.next] + "'";
            return false;
        }
    }
    return true;
}

// The Extended Addressing events: one frame each. False when kind is not one.
bool encodeEaEvent(const std::string& kind, LineReader& r, ScenarioEvent& e, Scenario& s,
                   bool& known) {
    unsigned a = 0, b = 0, c = 0;
    bool f1 = false, f2 = false, f3 = false;
    EaPair p{};
    known = true;
    if (kind == "easystem") {
        if (!r.number("system", kEaGroup, a) || !r.number("LCN", kLcn, b) || !r.end()) return false;
        p = eaSystemInfo(a, b);
        s.idleFirst = p.first;
        s.idleSecond = p.second;
    } else if (kind == "easite") {
        if (!r.number("site", kEaSite, a) || !r.end()) return false;
        p = eaSiteId(a);
    } else if (kind == "eaadjacent") {
        if (!r.number("site", 255, a) || !r.number("LCN", kLcn, b) || !r.number("index", 15, c) ||
            !r.end())
            return false;
        p = eaAdjacentSite(a, b, c);
    } else if (kind == "eagroup") {
        if (!r.number("LCN", kLcn, a) || !r.number("group", kEaGroup, b) ||
            !r.number("caller", kEaRadio, c) ||
            !flagWords(r, {{"analog", &f1}, {"emergency", &f2}, {"update", &f3}}))
            return false;
        p = eaGroupCall(a, b, c, !f1, f2, f3);
    } else if (kind == "eaindividual") {
        if (!r.number("LCN", kLcn, a) || !r.number("caller", kEaRadio, b) ||
            !r.number("callee", kEaRadio, c) || !flagWords(r, {{"digital", &f1}}))
            return false;
        p = eaIndividualCall(a, b, c, f1);
    } else if (kind == "eaallcall") {
        if (!r.number("LCN", kLcn, a) || !r.number("caller", kEaRadio, b) ||
            !flagWords(r, {{"digital", &f1}}))
            return false;
        p = eaAllCall(a, b, f1);
    } else if (kind == "ealogin") {
        if (!r.number("radio", kEaRadio, a) || !r.number("group", kEaGroup, b) || !r.end())
            return false;
        p = eaLogin(a, b);
    } else if (kind == "eapatch") {
        if (!r.number("supergroup", kEaGroup, a) || !r.number("member", kEaRadio, b) || !r.end())
            return false;
        p = eaPatch(a, b);
    } else if (kind == "eapatchdelete") {
        if (!r.number("supergroup", kEaGroup, a) || !r.end()) return false;
        p = eaPatchDelete(a);
    } else if (kind == "eaunit") {
        if (!r.number("radio", kEaRadio, a) || !r.number("qualifier", 3, b) || !r.end())
            return false;
        p = eaUnitEnable(a, b);
    } else if (kind == "eastatus") {
        if (!r.number("radio", kEaRadio, a) || !r.number("status", 255, b) || !r.end())
            return false;
        p = eaStatus(a, b);
    } else {
        known = false;
        return false;
    }
    e.messages = {p.first, p.second};
    return true;
}

bool encodeEvent(const std::string& kind, LineReader& r, ScenarioEvent& e, bool& idle) {
    unsigned a = 0, b = 0, c = 0;
    bool f1 = false, f2 = false;
    auto& m = e.messages;
    idle = false;
    if (kind == "site") {
        if (!r.number("site", kSite, a) || !r.number("LCN", kLcn, b) || !r.end()) return false;
        m = {siteMessage(a, b)};
    } else if (kind == "singlesite") {
        if (!r.number("site", kSite, a) || !r.number("LCN", kLcn, b) || !r.end()) return false;
        m = {singleChannelSiteMessage(a, b)};
    } else if (kind == "networked") {
        if (r.next < r.words.size() && !r.number("site", kSite, a)) return false;
        if (!r.end()) return false;
        m = {networkedSiteMessage(a)};
    } else if (kind == "group") {
        if (!r.number("LCN", kLcn, a) || !r.number("group", kGroup, b) ||
            !r.number("caller", kRadio, c) || !r.flags("digital", f1, "emergency", f2))
            return false;
        m = groupCallMessages(a, b, c, f1, f2);
    } else if (kind == "individual") {
        if (!r.number("LCN", kLcn, a) || !r.number("caller", kRadio, b) ||
            !r.number("callee", kRadio, c) || !r.end())
            return false;
        m = individualCallMessages(a, b, c);
    } else if (kind == "groupupdate") {
        if (!r.number("LCN", kLcn, a) || !r.number("group", kGroup, b) ||
            !r.flags("digital", f1, "emergency", f2))
            return false;
        m = {groupUpdateMessage(a, b, f1, f2)};
    } else if (kind == "indivupdate") {
        if (!r.number("LCN", kLcn, a) || !r.number("radio", kRadio, b) ||
            !r.flags("digital", f1, "f2", f2))
            return false;
        m = {individualUpdateMessage(a, b, f1, f2)};
    } else if (kind == "patch") {
        if (!r.number("patch", kGroup, a) || !r.number("group", kGroup, b) || !r.end())
            return false;
        m = {patchMessage(a, b)};
    } else if (kind == "affiliation") {
        if (!r.number("radio", kRadio, a) || !r.number("group", kGroup, b) || !r.end())
            return false;
        m = {affiliationMessage(a, b)};
    } else if (kind == "raw") {
        unsigned long v = 0;
        if (r.next >= r.words.size()) {
            r.error = "missing message";
            return false;
        }
        if (!parseNumber(r.words[r.next], true, v) || v > 0xFFFFFFF) {
            r.error = "bad message '" + r.words[r.next] + "' (up to 7 hexadecimal digits)";
            return false;
        }
        ++r.next;
        if (!r.end()) return false;
        m = {static_cast<std::uint32_t>(v)};
    } else if (kind == "idle") {
        if (!r.end()) return false;
        idle = true;
    } else {
        r.error = "unknown event '" + kind + "'";
        return false;
    }
    return true;
}

}  // namespace

bool parseScenario(const std::string& text, Scenario& out, std::string& error) {
    out = Scenario{};
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::size_t comment = raw.find_first_of("#;");
        if (comment != std::string::npos) raw.erase(comment);
        LineReader r;
        std::istringstream words(raw);
        r.words.assign(std::istream_iterator<std::string>(words), {});
        if (r.words.empty()) continue;

        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        ScenarioEvent e;
        e.line = lineNo;
        char* end = nullptr;
        e.time = std::strtod(r.words[0].c_str(), &end);
        if (*end != '\0' || !std::isfinite(e.time) || e.time < 0)
            return fail("bad time '" + r.words[0] + "' (seconds, 0 or more)");
        if (r.words.size() < 2) return fail("missing event");

        // A trailing xN repeats the event.
        const std::string& last = r.words.back();
        if (r.words.size() > 2 && (last[0] == 'x' || last[0] == 'X') && last.size() > 1 &&
            std::isdigit(static_cast<unsigned char>(last[1]))) {
            unsigned long n = 0;
            if (!parseNumber(last.substr(1), false, n) || n < 1 || n > 100000)
                return fail("bad repeat '" + last + "' (x1 to x100000)");
            e.repeat = static_cast<unsigned>(n);
            r.words.pop_back();
        }

        bool idle = false, extended = false;
        const std::string kind = lower(r.words[1]);
        if (!encodeEaEvent(kind, r, e, out, extended) && extended) return fail(r.error);
        if (!extended && !encodeEvent(kind, r, e, idle)) return fail(r.error);
        if (idle)
            out.idleUntil = std::max(out.idleUntil, e.time);
        else
            out.events.push_back(std::move(e));
    }
    std::stable_sort(
        out.events.begin(), out.events.end(),
        [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.time < b.time; });
    return true;
}

bool loadScenario(const std::string& path, Scenario& out, std::string& error) {
    std::string text;
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
    } else {
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            error = path + ": " + std::strerror(errno);
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(f), {});
    }
    if (!parseScenario(text, out, error)) {
        error = (path == "-" ? std::string("standard input") : path) + ": " + error;
        return false;
    }
    return true;
}

}  // namespace synth
