#include "output/web_database.h"

#include <algorithm>
#include <cstdio>

#include "platform/text_safety.h"

namespace {

// Written as text, not built as a JSON tree: a page is a thousand rows, and
// the tree cost a page fifty allocations a row.
void appendRow(std::string& out, const WebDesignation& d) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "{\"id\":%u,\"prio\":%u,\"color\":%u,\"kind\":\"%c\",",
                  static_cast<unsigned>(d.id), d.prio, d.color, d.kind);
    out += numbers;
    out += "\"text\":\"";
    out += jsonEscape(utf8Text(d.text));
    out += "\",\"title\":\"";
    out += jsonEscape(utf8Text(d.title));
    out += "\"}";
}

}  // namespace

std::optional<std::string> WebDatabase::page(char kind, std::optional<DesigId> after,
                                             std::size_t limit, std::chrono::milliseconds wait) {
    askedAt_ = Clock::now().time_since_epoch().count();
    asked_ = true;
    std::shared_ptr<const Rows> rows;
    {
        std::unique_lock lock(mutex_);
        auto& from = kind == 'G' ? groups_ : radios_;
        published_.wait_for(lock, wait, [&] { return from != nullptr; });
        rows = from;
    }
    if (!rows) return std::nullopt;
    limit = std::min(limit, kPageMax);
    auto it = rows->begin();
    if (after)
        it = std::upper_bound(rows->begin(), rows->end(), *after,
                              [](DesigId id, const WebDesignation& d) { return id < d.id; });
    std::string out = "{\"total\":" + std::to_string(rows->size()) + ",\"items\":[";
    out.reserve(out.size() + std::min<std::size_t>(limit, rows->size()) * 96);
    std::size_t n = 0;
    for (; it != rows->end() && n < limit; ++it, ++n) {
        if (n) out += ',';
        appendRow(out, *it);
    }
    out += "],\"next\":";
    out += it != rows->end() && n ? std::to_string(std::prev(it)->id) : "null";
    out += '}';
    return out;
}

void WebDatabase::step(const DesigList* groups, const DesigList* radios) {
    if (!asked_) return;
    const auto now = Clock::now();
    if (now - Clock::time_point(Clock::duration(askedAt_.load())) > kInterest) {
        asked_ = false;
        copy_.reset();
        return;
    }
    if (!copy_) {
        if (copiedAt_ && now - *copiedAt_ < kRefresh) return;
        copy_ = Copy{'G', 0, {}};
    }
    const DesigList* list = copy_->kind == 'G' ? groups : radios;
    const bool more = list && list->forEachStep(copy_->range, kCopyStep, [&](const Designation& d) {
        WebDesignation w;
        w.id = d.id;
        w.prio = d.prio;
        w.color = d.color;
        w.kind = d.kind;
        std::snprintf(w.text, sizeof w.text, "%s", d.idText());
        std::snprintf(w.title, sizeof w.title, "%s", d.title);
        copy_->rows.push_back(w);
    });
    if (more) return;
    auto done = std::make_shared<const Rows>(std::move(copy_->rows));
    {
        std::lock_guard lock(mutex_);
        (copy_->kind == 'G' ? groups_ : radios_) = done;
    }
    published_.notify_all();
    if (copy_->kind == 'G') {
        copy_ = Copy{'I', 0, {}};
    } else {
        copy_.reset();
        copiedAt_ = now;
    }
}
