#include "lists/list_formats.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "lists/csv_rows.h"

namespace {

// Where each known column is, -1 where the file has none.
struct Columns {
    int dec = -1, hex = -1, afs = -1, alpha = -1, desc = -1, name = -1, mode = -1, prio = -1;
};

bool isDigits(const std::string& s) {
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool readDecimal(const std::string& s, DesigId& out) {
    if (!isDigits(s)) return false;
    out = static_cast<DesigId>(std::strtoul(s.c_str(), nullptr, 10));
    return true;
}

bool readHex(std::string s, DesigId& out) {
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = s.substr(2);
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    out = static_cast<DesigId>(std::strtoul(s.c_str(), nullptr, 16));
    return true;
}

// Agency-fleet-subfleet as Radio Reference writes it for standard systems: "AA-FFS"
// (04-123: agency 4, fleet 12, subfleet 3), or with every part apart, "AA-FF-S".
// The default split: agency 4 bits, fleet 4, subfleet 3. Empty text on a form error.
std::string readAfs(const std::string& s, DesigId& out) {
    std::string parts[3];
    int n = 0;
    for (char c : s) {
        if (c == '-') {
            if (++n > 2) return "\"" + s + "\" is not agency-fleet-subfleet";
            continue;
        }
        if (c < '0' || c > '9') return "\"" + s + "\" is not agency-fleet-subfleet";
        parts[n] += c;
    }
    if (n == 1 && parts[1].size() == 3) {
        parts[2] = parts[1].substr(2);
        parts[1] = parts[1].substr(0, 2);
        n = 2;
    }
    if (n != 2 || parts[0].empty() || parts[1].empty() || parts[2].empty() || parts[0].size() > 2 ||
        parts[1].size() > 2 || parts[2].size() > 1)
        return "\"" + s + "\" is not agency-fleet-subfleet (AA-FFS or AA-FF-S)";
    const int a = std::atoi(parts[0].c_str()), f = std::atoi(parts[1].c_str()),
              sub = std::atoi(parts[2].c_str());
    if (a > 15 || f > 15 || sub > 7)
        return "\"" + s + "\" is outside agency 0-15, fleet 0-15, subfleet 0-7";
    out = static_cast<DesigId>(a << 7 | f << 3 | sub);
    return {};
}

bool looksLikeId(const std::string& s) {
    DesigId ignored = 0;
    return isDigits(s) || (s.find('-') != std::string::npos && readAfs(s, ignored).empty());
}

Columns namedColumns(const std::vector<std::string>& header) {
    Columns c;
    for (int i = 0; i < static_cast<int>(header.size()); ++i) {
        const std::string h = lowerAscii(header[static_cast<std::size_t>(i)]);
        auto set = [i](int& column) {
            if (column < 0) column = i;
        };
        if (h == "decimal" || h == "dec" || h == "tgid" || h == "talkgroup" || h == "id" ||
            h == "unit" || h == "unit id" || h == "radio id" || h == "uid")
            set(c.dec);
        else if (h == "hex")
            set(c.hex);
        else if (h == "afs")
            set(c.afs);
        else if (h == "alpha tag" || h == "alphatag" || h == "alpha_tag")
            set(c.alpha);
        else if (h == "description")
            set(c.desc);
        else if (h == "name" || h == "alias")
            set(c.name);
        else if (h.rfind("mode", 0) == 0)
            set(c.mode);
        else if (h == "priority")
            set(c.prio);
    }
    return c;
}

const std::string& field(const CsvRow& r, int column) {
    static const std::string none;
    return column >= 0 && static_cast<std::size_t>(column) < r.fields.size()
               ? r.fields[static_cast<std::size_t>(column)]
               : none;
}

const char* kindWord(IdKind kind) {
    return kind == IdKind::talkgroups ? "talkgroup" : "unit";
}

const char* flavourWord(IdFlavour flavour) {
    return flavour == IdFlavour::standard ? "a standard system" : "an Extended Addressing network";
}

std::string countsText(const std::map<std::string, int>& counts) {
    std::string out;
    for (const auto& [name, n] : counts)
        out += (out.empty() ? "" : ", ") + name + " " + std::to_string(n);
    return out;
}

// Encrypted, digital (ProVoice) or blocked talkgroups cannot be listened to on an
// analog scanner: the nearest the program can say is the lowest priority.
bool notHeardable(std::string mode) {
    mode = lowerAscii(mode);
    if (mode.empty()) return false;
    return mode.find('e') != std::string::npos || mode == "b" || mode[0] == 'd' || mode[0] == 't';
}

}  // namespace

DesigId lowestId(IdKind kind, IdFlavour flavour) {
    return kind == IdKind::talkgroups && flavour == IdFlavour::standard ? 0 : 1;
}

DesigId highestId(IdKind kind, IdFlavour flavour) {
    if (flavour == IdFlavour::standard) return kind == IdKind::talkgroups ? 0x7FF : 0x3FFF;
    return kind == IdKind::talkgroups ? 0xFFFF : 0xFFFFF;
}

ListRead readIdList(std::string_view bytes, IdKind kind, IdFlavour flavour) {
    ListRead out;
    bool utf8 = true;
    decodeFileText(bytes, &utf8);
    out.encoding = utf8 ? "UTF-8" : "Latin-1";
    std::vector<CsvRow> rows = csvRows(bytes);
    if (rows.empty()) {
        out.refusedWhole = "the file holds no rows";
        return out;
    }
    Columns c;
    std::size_t first = 1;
    if (looksLikeId(rows[0].fields[0])) {
        // No header: trunk-recorder's fixed columns.
        first = 0;
        if (kind == IdKind::units || rows[0].fields.size() == 2) {
            c.dec = 0;
            c.name = 1;
            out.format = kind == IdKind::units ? "trunk-recorder unit tags (Unit ID, Name)"
                                               : "a list of id, name";
        } else {
            c.dec = 0;
            c.hex = 1;
            c.mode = 2;
            c.alpha = 3;
            c.desc = 4;
            c.prio = 7;
            out.format =
                "trunk-recorder talkgroups without a header (Decimal, Hex, Mode, Alpha Tag, "
                "Description, Tag, Group, Priority)";
        }
    } else {
        c = namedColumns(rows[0].fields);
        const bool hasId = c.dec >= 0 || c.hex >= 0 || c.afs >= 0;
        const bool hasTitle = c.alpha >= 0 || c.name >= 0 || c.desc >= 0;
        if (hasId && hasTitle && c.alpha >= 0) {
            out.format = "Radio Reference or trunk-recorder list (named columns)";
        } else if (hasId && hasTitle) {
            out.format = "dsd-fme or dsd-neo list (named columns)";
        } else if (rows[0].fields.size() >= 3 && kind == IdKind::talkgroups) {
            // dsd-fme and dsd-neo take the first line as free text.
            c = Columns{};
            c.dec = 0;
            c.mode = 1;
            c.name = 2;
            out.format = "dsd-fme or dsd-neo group list (DEC, Mode, Name)";
        } else if (rows[0].fields.size() >= 2) {
            c = Columns{};
            c.dec = 0;
            c.name = 1;
            out.format = "a list of id, name under a header line";
        } else {
            out.refusedWhole =
                "line " + std::to_string(rows[0].line) + ": no id and title columns in the header";
            return out;
        }
    }

    std::map<std::string, int> forms;
    std::map<DesigId, int> seen;
    const DesigId low = lowestId(kind, flavour), high = highestId(kind, flavour);
    for (std::size_t r = first; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        auto refuse = [&](const std::string& why) { out.refused.push_back({row.line, why}); };
        const std::string& dec = field(row, c.dec);
        const std::string& afs = field(row, c.afs);
        const std::string& hex = field(row, c.hex);
        DesigId id = 0;
        std::string form;
        if (!dec.empty()) {
            if (!readDecimal(dec, id)) {
                if (dec[0] == '/') {
                    refuse("\"" + dec + "\" is a pattern, not one " + kindWord(kind));
                } else {
                    refuse("\"" + dec + "\" is not a decimal " + std::string(kindWord(kind)) +
                           " number");
                }
                continue;
            }
            form = first == 0 ? "decimal" : rows[0].fields[static_cast<std::size_t>(c.dec)];
            if (!afs.empty() && flavour == IdFlavour::standard) {
                DesigId fromAfs = 0;
                const std::string why = readAfs(afs, fromAfs);
                if (!why.empty()) {
                    refuse(why);
                    continue;
                }
                if (fromAfs != id) {
                    refuse("decimal " + dec + " and AFS " + afs + " name different talkgroups");
                    continue;
                }
            }
        } else if (!afs.empty()) {
            if (flavour != IdFlavour::standard) {
                refuse("AFS " + afs + " is a standard system's form; " +
                       "an Extended Addressing talkgroup is a decimal number");
                continue;
            }
            const std::string why = readAfs(afs, id);
            if (!why.empty()) {
                refuse(why);
                continue;
            }
            form = "AFS";
        } else if (!hex.empty()) {
            if (!readHex(hex, id)) {
                refuse("\"" + hex + "\" is not a hexadecimal " + std::string(kindWord(kind)) +
                       " number");
                continue;
            }
            form = "hex";
        } else {
            refuse(std::string("no ") + kindWord(kind) + " number");
            continue;
        }
        if (id < low || id > high) {
            refuse(std::string(kindWord(kind)) + " " + std::to_string(id) +
                   " is out of range for " + flavourWord(flavour) + " (" + std::to_string(low) +
                   " to " + std::to_string(high) + ")");
            continue;
        }
        if (auto it = seen.find(id); it != seen.end()) {
            refuse(std::string(kindWord(kind)) + " " + std::to_string(id) +
                   " is given already on line " + std::to_string(it->second));
            continue;
        }

        // The short form of the title first, as a scanner's display shows it.
        const std::string* title = &field(row, c.alpha);
        if (title->empty()) title = &field(row, c.name);
        if (title->empty()) title = &field(row, c.desc);
        if (title->empty()) {
            refuse(std::string(kindWord(kind)) + " " + std::to_string(id) + " has no title");
            continue;
        }
        int prio = 0;
        const std::string& prioText = field(row, c.prio);
        if (!prioText.empty()) {
            char* end = nullptr;
            long p = std::strtol(prioText.c_str(), &end, 10);
            if (!end || *end != '\0') {
                refuse("priority \"" + prioText + "\" is not a number");
                continue;
            }
            // trunk-recorder: 1 is the highest; -1, "do not record", the lowest.
            prio = p < 1 ? 99 : p > 99 ? 99 : static_cast<int>(p);
        }
        if (notHeardable(field(row, c.mode))) {
            prio = 99;
            ++out.notHeardable;
        }
        bool cut = false;
        ListedId listed;
        listed.line = row.line;
        listed.id = id;
        listed.title = pcTitle(decodeText(*title, utf8), kTitleLength, &cut);
        listed.prio = prio;
        out.titlesCut += cut;
        seen[id] = row.line;
        ++forms[form];
        out.ids.push_back(listed);
    }
    out.idForms = countsText(forms);
    return out;
}

namespace {

constexpr int kMaxLcn = 31;               // five bits
constexpr std::size_t kMaxChannels = 28;  // what a system file holds

// A frequency in MHz, as Radio Reference writes it ("851.0125", "851.0125c" for a
// control channel). Empty text when it is one, else why not.
std::string readMhz(std::string s, std::string& text, bool& control) {
    control = !s.empty() && (s.back() == 'c' || s.back() == 'C');
    if (control) s.pop_back();
    char* end = nullptr;
    const double mhz = std::strtod(s.c_str(), &end);
    if (s.empty() || !end || *end != '\0' || !(mhz >= 25.0 && mhz < 1000.0))
        return "\"" + s + (control ? "c" : "") + "\" is not a frequency in MHz (25 to 999.9999)";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%8.4f", mhz);
    text = buffer;
    return {};
}

std::string readHz(const std::string& s, std::string& text) {
    if (!isDigits(s)) return "\"" + s + "\" is not a frequency in Hz";
    const double hz = std::strtod(s.c_str(), nullptr);
    if (!(hz >= 25e6 && hz < 1e9))
        return "\"" + s + "\" is not a frequency in Hz (25 to 999.9999 MHz)";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%8.4f", hz / 1e6);
    text = buffer;
    return {};
}

// A note beside a channel map row that names it the control channel.
bool notesControl(const CsvRow& row, std::size_t from) {
    for (std::size_t i = from; i < row.fields.size(); ++i) {
        const std::string f = lowerAscii(row.fields[i]);
        if (f.find("control") != std::string::npos || f == "cc" || f.rfind("cc ", 0) == 0 ||
            f.find(" cc") != std::string::npos)
            return true;
    }
    return false;
}

int columnNamed(const std::vector<std::string>& header, std::initializer_list<const char*> names,
                bool prefix = false) {
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string h = lowerAscii(header[i]);
        for (const char* n : names)
            if (prefix ? h.rfind(n, 0) == 0 : h == n) return static_cast<int>(i);
    }
    return -1;
}

void addChannel(ListRead& out, std::map<int, int>& seen, int line, int lcn,
                const std::string& frequency, bool control) {
    if (lcn < 1 || lcn > kMaxLcn) {
        out.refused.push_back({line, "LCN " + std::to_string(lcn) + " is outside 1 to 31"});
        return;
    }
    if (auto it = seen.find(lcn); it != seen.end()) {
        out.refused.push_back({line, "LCN " + std::to_string(lcn) + " is given already on line " +
                                         std::to_string(it->second)});
        return;
    }
    if (out.channels.size() >= kMaxChannels) {
        out.refused.push_back(
            {line, "LCN " + std::to_string(lcn) + ": a system file holds 28 channels"});
        return;
    }
    seen[lcn] = line;
    out.channels.push_back({line, lcn, frequency, control});
}

}  // namespace

ListRead readChannelList(std::string_view bytes, int site) {
    ListRead out;
    bool utf8 = true;
    decodeFileText(bytes, &utf8);
    out.encoding = utf8 ? "UTF-8" : "Latin-1";
    const std::vector<CsvRow> rows = csvRows(bytes);
    if (rows.empty()) {
        out.refusedWhole = "the file holds no rows";
        return out;
    }
    const std::vector<std::string>& header = rows[0].fields;
    std::map<int, int> seen;
    const int frequencies = columnNamed(header, {"frequencies", "freqs"}, true);
    const int lcnColumn = columnNamed(header, {"lcn"});
    const int freqColumn = columnNamed(header, {"freq"}, true);

    if (frequencies >= 0) {
        // Radio Reference's sites: one row a site, its frequencies in LCN order from
        // the Frequencies column on, a control channel's with a 'c'.
        out.format = "Radio Reference sites list";
        const int siteColumn = columnNamed(header, {"site dec", "site", "site number", "site no"});
        std::vector<const CsvRow*> picked;
        std::string listed;
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const std::string& s = field(rows[r], siteColumn);
            listed += (listed.empty() ? "" : ", ") + s;
            DesigId number = 0;
            if (site < 0 || (readDecimal(s, number) && static_cast<int>(number) == site))
                picked.push_back(&rows[r]);
        }
        if (site >= 0 && picked.empty()) {
            out.refusedWhole =
                "no row for site " + std::to_string(site) + " (sites listed: " + listed + ")";
            return out;
        }
        if (site < 0 && picked.size() != 1) {
            out.refusedWhole = "the file lists " + std::to_string(picked.size()) +
                               " sites; for a standard system keep only its own row";
            return out;
        }
        if (picked.size() > 1) {
            out.refusedWhole = "site " + std::to_string(site) + " is listed on line " +
                               std::to_string(picked[0]->line) + " and again on line " +
                               std::to_string(picked[1]->line);
            return out;
        }
        const CsvRow& row = *picked[0];
        for (std::size_t i = static_cast<std::size_t>(frequencies); i < row.fields.size(); ++i) {
            const std::string& cell = row.fields[i];
            if (cell.empty()) continue;  // an LCN not in use keeps its place
            std::string text;
            bool control = false;
            const int lcn = static_cast<int>(i) - frequencies + 1;
            const std::string why = readMhz(cell, text, control);
            if (!why.empty()) {
                out.refused.push_back({row.line, "LCN " + std::to_string(lcn) + ": " + why});
                continue;
            }
            addChannel(out, seen, row.line, lcn, text, control);
        }
        return out;
    }

    if (lcnColumn >= 0 && freqColumn >= 0) {
        out.format = "a frequency list (LCN, Frequency in MHz)";
        for (std::size_t r = 1; r < rows.size(); ++r) {
            const CsvRow& row = rows[r];
            DesigId lcn = 0;
            if (!readDecimal(field(row, lcnColumn), lcn)) {
                out.refused.push_back(
                    {row.line, "\"" + field(row, lcnColumn) + "\" is not an LCN"});
                continue;
            }
            std::string text;
            bool control = false;
            const std::string why = readMhz(field(row, freqColumn), text, control);
            if (!why.empty()) {
                out.refused.push_back({row.line, why});
                continue;
            }
            addChannel(out, seen, row.line, static_cast<int>(lcn), text,
                       control || notesControl(row, 0));
        }
        return out;
    }

    // dsd-fme and dsd-neo channel maps: the first line is a free header; each row a
    // channel number and a frequency in Hz, the rows in LCN order. A row whose
    // frequency is unusable keeps its LCN; one whose number is unusable takes none.
    out.format = "dsd-fme or dsd-neo channel map (rows in LCN order)";
    std::size_t first = isDigits(header[0]) ? 0 : 1;
    int lcn = 0;
    for (std::size_t r = first; r < rows.size(); ++r) {
        const CsvRow& row = rows[r];
        const std::string& number = field(row, 0);
        DesigId ignored = 0;
        if (!readDecimal(number, ignored) && !readHex(number, ignored) &&
            !(number.find('-') != std::string::npos &&
              isDigits(number.substr(0, number.find('-'))))) {
            out.refused.push_back({row.line, "\"" + number + "\" is not a channel number"});
            continue;
        }
        ++lcn;
        std::string text;
        const std::string why = readHz(field(row, 1), text);
        if (!why.empty()) {
            out.refused.push_back({row.line, "LCN " + std::to_string(lcn) + ": " + why});
            continue;
        }
        addChannel(out, seen, row.line, lcn, text, notesControl(row, 2));
    }
    return out;
}
