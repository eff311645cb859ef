#include "lists/list_command.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "db/desig_lists.h"
#include "db/safe_file.h"
#include "lists/csv_rows.h"
#include "lists/list_apply.h"
#include "lists/list_formats.h"
#include "lists/network_lists.h"
#include "platform/text_safety.h"
#include "startup/fatal_stop.h"

namespace {

constexpr const char* kBadEntry = "bad %s designation entry.\n%s\n";

struct Target {
    bool extended = false;
    bool hasSite = false;
    unsigned system = 0, site = 0;
    std::string prefix;  // of the files: "002a", "7eeb-", "7eeb-243"
    std::string names;   // of the name lists: "002a", "7eeb-"
};

bool isHex4(const std::string& s) {
    if (s.size() != 4) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool parseTarget(const std::string& text, Target& t) {
    std::string s = lowerAscii(text);
    if (isHex4(s)) {
        t.system = static_cast<unsigned>(std::strtoul(s.c_str(), nullptr, 16));
        t.prefix = t.names = s;
        return true;
    }
    if (s.size() < 5 || !isHex4(s.substr(0, 4)) || s[4] != '-') return false;
    t.extended = true;
    t.system = static_cast<unsigned>(std::strtoul(s.substr(0, 4).c_str(), nullptr, 16));
    t.names = networkPrefix(t.system);
    const std::string site = s.substr(5);
    if (site.empty()) {
        t.prefix = t.names;
        return true;
    }
    if (site.size() > 4 || site.find_first_not_of("0123456789") != std::string::npos) return false;
    t.site = static_cast<unsigned>(std::strtoul(site.c_str(), nullptr, 10));
    if (t.site > 1023) return false;
    t.hasSite = true;
    t.prefix = t.names + std::to_string(t.site);
    return true;
}

int usage(const char* why) {
    std::fprintf(stderr,
                 "callhound: %s\n"
                 "usage: callhound import talkgroups|units|channels FILE SYSTEM [--dry-run] "
                 "[--overwrite]\n"
                 "       callhound export talkgroups|units SYSTEM [FILE]\n"
                 "SYSTEM: 002a (a standard system), 7eeb- (an Extended Addressing network's "
                 "names), 7eeb-243 (one of its sites)\n",
                 why);
    return 2;
}

// A save that fails stops the command the way it stops the program: the reason
// is on standard error already, the old file is kept.
void stopCommand(const char* text) {
    std::fprintf(stderr, "callhound: %s\n", text);
    std::fflush(nullptr);
    std::_Exit(1);
}

bool readWhole(const std::string& name, std::string& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

void report(const std::string& file, const ListRead& r) {
    std::printf("%s: read as %s, %s", file.c_str(), r.format.c_str(), r.encoding.c_str());
    if (!r.idForms.empty()) std::printf("; ids from %s", r.idForms.c_str());
    std::printf("\n");
    for (const RefusedRow& row : r.refused)
        std::printf("%s line %d: refused: %s\n", file.c_str(), row.line, row.why.c_str());
    if (r.titlesCut) std::printf("%d titles cut to 25 characters\n", r.titlesCut);
    if (r.notHeardable)
        std::printf("%d talkgroups marked encrypted, digital or blocked: priority 99\n",
                    r.notHeardable);
}

template <typename List>
std::unique_ptr<List> loadNames(const Target& t, const std::string& file, const char* suffix,
                                const char* kindName) {
    auto list = std::make_unique<List>(file.c_str());
    if (t.extended) mergeSiteLists(*list, t.system, file.c_str(), suffix, kindName, kBadEntry);
    return list;
}

int importIds(IdKind kind, const std::string& file, const Target& t, bool dryRun, bool overwrite) {
    std::string bytes;
    if (!readWhole(file, bytes)) {
        std::fprintf(stderr, "callhound: %s: %s\n", file.c_str(), std::strerror(errno));
        return 1;
    }
    const ListRead r =
        readIdList(bytes, kind, t.extended ? IdFlavour::extended : IdFlavour::standard);
    if (!r.refusedWhole.empty()) {
        std::fprintf(stderr, "callhound: %s refused: %s\n", file.c_str(), r.refusedWhole.c_str());
        return 1;
    }
    report(file, r);
    if (r.ids.empty()) {
        std::fprintf(stderr, "callhound: %s refused: no row could be taken\n", file.c_str());
        return 1;
    }
    const bool groups = kind == IdKind::talkgroups;
    const std::string target = t.names + (groups ? "Grp.txt" : "Ids.txt");
    if (t.hasSite)
        std::printf("the names of site %u are the network's: %s\n", t.site, target.c_str());
    std::unique_ptr<DesigList> list;
    if (groups)
        list = loadNames<GroupList>(t, target, "Grp.txt", "Group");
    else
        list = loadNames<DesigList>(t, target, "Ids.txt", "Radio");
    const IdChanges c = applyIds(*list, r.ids, overwrite, t.extended);
    if (dryRun)
        for (const std::string& line : c.lines) std::printf("%s\n", line.c_str());
    std::printf(
        "%s%s: %d added, %d titled, %d retitled, %d kept as titled already%s, %d unchanged\n",
        dryRun ? "would change " : "", target.c_str(), c.added, c.titled, c.retitled, c.kept,
        c.kept && !overwrite ? " (--overwrite replaces them)" : "", c.same);
    if (dryRun) {
        std::printf("dry run: nothing written\n");
        return 0;
    }
    if (c.added + c.titled + c.retitled == 0) {
        std::printf("%s: nothing to change\n", target.c_str());
        return 0;
    }
    list->save(target.c_str());
    std::printf("written %s\n", target.c_str());
    return 0;
}

int importChannels(const std::string& file, const Target& t, bool dryRun, bool overwrite) {
    if (t.extended && !t.hasSite)
        return usage("channels belong to a site: give the network and the site, as 7eeb-243");
    std::string bytes;
    if (!readWhole(file, bytes)) {
        std::fprintf(stderr, "callhound: %s: %s\n", file.c_str(), std::strerror(errno));
        return 1;
    }
    const ListRead r = readChannelList(bytes, t.hasSite ? static_cast<int>(t.site) : -1);
    if (!r.refusedWhole.empty()) {
        std::fprintf(stderr, "callhound: %s refused: %s\n", file.c_str(), r.refusedWhole.c_str());
        return 1;
    }
    report(file, r);
    if (r.channels.empty()) {
        std::fprintf(stderr, "callhound: %s refused: no channel could be taken\n", file.c_str());
        return 1;
    }
    const std::string target = t.prefix + "Sys.txt";
    std::string old;
    readWhole(target, old);  // a first import starts the file
    const ChannelChanges c = applyChannels(old, r.channels, overwrite);
    if (dryRun)
        for (const std::string& line : c.lines) std::printf("%s\n", line.c_str());
    std::printf("%s%s: %d added, %d given a frequency, %d changed, %d kept%s, %d unchanged\n",
                dryRun ? "would change " : "", target.c_str(), c.added, c.filled, c.changed, c.kept,
                c.kept && !overwrite ? " (--overwrite replaces them)" : "", c.same);
    if (dryRun) {
        std::printf("dry run: nothing written\n");
        return 0;
    }
    if (c.text == old) {
        std::printf("%s: nothing to change\n", target.c_str());
        return 0;
    }
    SafeFile out;
    std::FILE* f = out.open(target.c_str());
    if (!f) return 1;
    if (std::fputs(c.text.c_str(), f) < 0) {
        out.abandon();
        return 1;
    }
    if (!out.commit()) return 1;
    std::printf("written %s\n", target.c_str());
    return 0;
}

std::string heardText(Seconds when) {
    if (when == 0) return {};
    std::time_t t = static_cast<std::time_t>(when);
    std::tm utc{};
    if (!gmtime_r(&t, &utc)) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// trunk-recorder's forms: its talkgroup file with a header (and two columns of what
// was learned at the end, which it leaves alone), its unit tags as unit and name.
std::string exportText(DesigList& list, bool groups) {
    struct Context {
        std::string text;
        bool groups;
    } c{groups ? "Decimal,Hex,Alpha Tag,Mode,Description,Tag,Category,Priority,Last Heard,Hits\n"
               : "",
        groups};
    list.forEach(
        [](Designation* d, void* p) {
            auto& c = *static_cast<Context*>(p);
            const bool titled = std::strcmp(d->title, "?") != 0;
            const std::string title = titled ? csvField(utf8FromPc(d->title)) : std::string();
            if (!c.groups) {
                if (titled) c.text += std::to_string(d->id) + "," + title + "\n";
                return;
            }
            char hex[16];
            std::snprintf(hex, sizeof hex, "%03x", static_cast<unsigned>(d->id));
            c.text += std::to_string(d->id) + "," + hex + "," + title + ",A," + title + ",,," +
                      (d->prio ? std::to_string(d->prio) : std::string()) + "," +
                      heardText(d->lastNoted) + "," + std::to_string(d->hits) + "\n";
        },
        &c);
    return c.text;
}

int exportIds(IdKind kind, const Target& t, const char* file) {
    const bool groups = kind == IdKind::talkgroups;
    const std::string source = t.names + (groups ? "Grp.txt" : "Ids.txt");
    std::unique_ptr<DesigList> list;
    if (groups)
        list = loadNames<GroupList>(t, source, "Grp.txt", "Group");
    else
        list = loadNames<DesigList>(t, source, "Ids.txt", "Radio");
    const std::string text = exportText(*list, groups);
    if (!file) {
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    SafeFile out;
    std::FILE* f = out.open(file);
    if (!f) return 1;
    if (std::fputs(text.c_str(), f) < 0) {
        out.abandon();
        return 1;
    }
    return out.commit() ? 0 : 1;
}

}  // namespace

bool isListCommand(int argc, char** argv) {
    return argc >= 2 &&
           (std::strcmp(argv[1], "import") == 0 || std::strcmp(argv[1], "export") == 0);
}

int runListCommand(int argc, char** argv) {
    setFatalStopHandler(stopCommand);
    const bool importing = std::strcmp(argv[1], "import") == 0;
    std::vector<std::string> words;
    bool dryRun = false, overwrite = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (importing && a == "--dry-run")
            dryRun = true;
        else if (importing && a == "--overwrite")
            overwrite = true;
        else if (a.size() > 2 && a.compare(0, 2, "--") == 0)
            return usage(("no option " + a).c_str());
        else
            words.push_back(a);
    }
    if (words.empty()) return usage("what to import or export is missing");
    const std::string& what = words[0];
    const bool channels = what == "channels";
    if (what != "talkgroups" && what != "units" && !(importing && channels))
        return usage(("cannot " + std::string(argv[1]) + " \"" + what + "\"").c_str());
    const IdKind kind = what == "units" ? IdKind::units : IdKind::talkgroups;
    Target t;
    if (importing) {
        if (words.size() != 3) return usage("import takes a FILE and a SYSTEM");
        if (!parseTarget(words[2], t))
            return usage(("\"" + words[2] + "\" is not a SYSTEM").c_str());
        return channels ? importChannels(words[1], t, dryRun, overwrite)
                        : importIds(kind, words[1], t, dryRun, overwrite);
    }
    if (words.size() < 2 || words.size() > 3)
        return usage("export takes a SYSTEM and a FILE or none");
    if (!parseTarget(words[1], t)) return usage(("\"" + words[1] + "\" is not a SYSTEM").c_str());
    return exportIds(kind, t, words.size() == 3 ? words[2].c_str() : nullptr);
}
