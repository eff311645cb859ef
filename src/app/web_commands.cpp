// The web pages' actions on the live model, carried out on the main thread: holds,
// the resumption of the search, edits of an id's title, priority and colour, and
// the steps of the copy of the database's lists.
#include <cstdio>

#include "db/desig_lists.h"
#include "db/designation.h"
#include "output/web_actions.h"
#include "output/web_database.h"
#include "output/web_json.h"
#include "trunk/model_snapshot.h"
#include "trunk/trunk_sys.h"
#include "ui/id_dialog.h"

namespace {

constexpr std::size_t kTitleLength = 25;

// The same rule as the ID dialog: commas and quotes would break the ID files.
bool titleAllowed(const std::string& t) {
    if (t.size() > kTitleLength) return false;
    for (unsigned char c : t)
        if (c < 0x20 || c == 0x7F || c == ',' || c == '"') return false;
    return true;
}

nlohmann::json designationJson(const Designation* d) {
    return idJson(snapshotId(d));
}

}  // namespace

WebReply runWebAction(const WebAction& a) {
    using Kind = WebAction::Kind;
    if (!trunkSys) return refusedReply(409, "no system is being tracked");
    TrunkSys& t = *trunkSys;
    switch (a.kind) {
        case Kind::Resume:
            t.resumeSearch();
            return doneReply("searching");
        case Kind::HoldGroup:
        case Kind::HoldPatch:
            t.holdId(a.id, a.kind == Kind::HoldPatch);
            return doneReply(a.kind == Kind::HoldPatch ? "holding the patch" : "holding the group");
        case Kind::HoldRadio:
            t.holdRadioId(a.id);
            return doneReply("holding the radio");
        case Kind::Edit: {
            const DesigId id = a.id;
            if (a.title && !titleAllowed(*a.title))
                return refusedReply(400,
                                    "a title is at most 25 characters, without commas, quotes or "
                                    "control characters");
            Designation* d = a.idKind == 'G'   ? t.lookupGroup(id)
                             : a.idKind == 'I' ? t.lookupRadio(id)
                                               : t.patches->findOrCreate(id, 0);
            if (!d) return refusedReply(404, "no such id");
            if (a.title) std::snprintf(d->title, sizeof d->title, "%.25s", a.title->c_str());
            if (a.prio) d->prio = static_cast<std::uint8_t>(*a.prio & 0xFF);
            if (a.color) d->color = static_cast<std::uint8_t>(*a.color & 63);
            markLinesShowing(d);
            return WebReply{200, dumpJson(nlohmann::json{{"done", "saved"},
                                                         {"designation", designationJson(d)}})};
        }
    }
    return refusedReply(400, "unknown action");
}

void copyWebDatabaseStep(WebDatabase& database) {
    if (trunkSys) database.step(trunkSys->groups, trunkSys->radios);
}
