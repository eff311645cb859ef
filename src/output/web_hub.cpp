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

namespace {

// Puts `call` in `calls` in place of one with its key, the last one.
template <typename Calls, typename Call>
void replaceOrAdd(Calls& calls, Call call, std::size_t most) {
    auto same =
        std::find_if(calls.begin(), calls.end(), [&](const Call& c) { return c.key == call.key; });
    if (same != calls.end()) calls.erase(same);
    calls.push_back(std::move(call));
    if (calls.size() > most) calls.pop_front();
}

template <typename Calls>
std::string callsAfter(const Calls& calls, std::uint64_t since) {
    // Replaced calls move to the end, so the deque is in seq order already.
    std::string out = "[";
    for (const auto& c : calls) {
        if (c.seq <= since) continue;
        if (out.size() > 1) out += ',';
        out += withSeq(c.seq, c.json);
    }
    return out + "]";
}

}  // namespace

void WebHub::addCall(const std::string& key, const std::string& json,
                     const std::string& destination) {
    std::lock_guard lock(mutex_);
    push("call", json);
    replaceOrAdd(calls_, Call{key, seq_, json}, kCallsKept);
    events_.back().json = withSeq(seq_, json);
    if (destination.empty()) return;
    Filed& filed = byDestination_[destination];
    replaceOrAdd(filed.calls, Call{key, seq_, json}, kCallsPerDestination);
    filed.lastSeq = seq_;
    if (byDestination_.size() > kDestinationsKept)
        byDestination_.erase(std::min_element(
            byDestination_.begin(), byDestination_.end(),
            [](const auto& a, const auto& b) { return a.second.lastSeq < b.second.lastSeq; }));
}

std::string WebHub::destinationCalls(const std::string& destination, std::uint64_t since) const {
    std::lock_guard lock(mutex_);
    auto it = byDestination_.find(destination);
    if (it == byDestination_.end()) return "[]";
    return callsAfter(it->second.calls, since);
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
    return callsAfter(calls_, since);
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
