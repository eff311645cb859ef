#include "output/web_actions.h"

#include <vector>

std::optional<WebReply> WebActionQueue::submit(const WebAction& action,
                                               std::chrono::milliseconds wait) {
    auto p = std::make_shared<Pending>();
    p->action = action;
    std::future<WebReply> answer = p->reply.get_future();
    {
        std::lock_guard lock(mutex_);
        if (pending_.size() >= kMaxPending) return std::nullopt;
        pending_.push_back(p);
    }
    if (answer.wait_for(wait) != std::future_status::ready) return std::nullopt;
    return answer.get();
}

void WebActionQueue::runPending(const std::function<WebReply(const WebAction&)>& run) {
    std::vector<std::shared_ptr<Pending>> batch;
    {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || pending_.empty()) return;
        batch.assign(pending_.begin(), pending_.end());
        pending_.clear();
    }
    // A request whose page gave up waiting is still carried out: the page was
    // told it timed out, and doing half of it would be worse.
    for (auto& p : batch) p->reply.set_value(run(p->action));
}
