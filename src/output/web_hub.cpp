#include "output/web_hub.h"

#include <algorithm>

namespace {

// {"a":1} with seq 7 -> {"seq":7,"a":1}
std::string withSeq(std::uint64_t seq, const std::string& json) {
    std::string out = "{\"seq\":" + std::to_string(seq);
    if (json.size() > 2) out += ',';
    out.append(json, 1, std::string::npos);
    return out;
}

}  // namespace

void WebHub::push(const char* kind, const std::string& json) {
    events_.push_back(WebEvent{++seq_, kind, json});
    if (events_.size() > kEventsKept) events_.pop_front();
    changed_.notify_all();
}

void WebHub::setStatus(const std::string& json) {
    std::lock_guard lock(mutex_);
    if (json == status_) return;
    status_ = json;
    push("status", json);
}

void WebHub::setChannels(const std::string& json) {
    std::lock_guard lock(mutex_);
    if (json == channels_) return;
    channels_ = json;
    push("channels", json);
}

void WebHub::addCall(const std::string& key, const std::string& json) {
    std::lock_guard lock(mutex_);
    auto same =
        std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.key == key; });
    if (same != calls_.end()) calls_.erase(same);
    push("call", json);
    calls_.push_back(Call{key, seq_, json});
    if (calls_.size() > kCallsKept) calls_.pop_front();
    events_.back().json = withSeq(seq_, json);
}

void WebHub::addLog(const std::string& json) {
    std::lock_guard lock(mutex_);
    log_.push_back(json);
    if (log_.size() > kLogKept) log_.pop_front();
    push("log", json);
}

void WebHub::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

std::string WebHub::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::string WebHub::channels() const {
    std::lock_guard lock(mutex_);
    return channels_;
}

std::string WebHub::calls(std::uint64_t since) const {
    std::lock_guard lock(mutex_);
    std::vector<const Call*> picked;
    for (const Call& c : calls_)
        if (c.seq > since) picked.push_back(&c);
    // Replaced calls move to the end, so the deque is in seq order already.
    std::string out = "[";
    for (const Call* c : picked) {
        if (out.size() > 1) out += ',';
        out += withSeq(c->seq, c->json);
    }
    return out + "]";
}

std::string WebHub::log() const {
    std::lock_guard lock(mutex_);
    std::string out = "[";
    for (const std::string& line : log_) {
        if (out.size() > 1) out += ',';
        out += line;
    }
    return out + "]";
}

std::uint64_t WebHub::lastSeq() const {
    std::lock_guard lock(mutex_);
    return seq_;
}

bool WebHub::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::vector<WebEvent> WebHub::eventsAfter(std::uint64_t after,
                                          std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return closed_ || seq_ > after; });
    std::vector<WebEvent> out;
    if (closed_ || seq_ <= after) return out;
    if (events_.empty() || events_.front().seq > after + 1) {
        out.push_back(WebEvent{seq_, "reset", "{}"});
        return out;
    }
    for (const WebEvent& e : events_)
        if (e.seq > after) out.push_back(e);
    return out;
}
