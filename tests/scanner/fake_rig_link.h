// A rig link for tests: notes every call, can refuse to open, can fail a call in
// a chosen way, and can hold a call until released (a rig that does not answer).
// The test keeps the control block, so it can still release a worker that was
// left behind.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "scanner/rig_link.h"

struct FakeRig {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    bool openFails = false;
    int openAttempts = 0;
    bool held = false;  // calls wait inside until released
    bool inCall = false;
    RigResult nextResult = RigResult::Done;  // for the next set call only
    std::string nextError;
    bool volumeUnsupported = false;

    void hold() {
        std::lock_guard<std::mutex> lock(mutex);
        held = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        changed.notify_all();
    }
    void failNext(RigResult r, std::string error) {
        std::lock_guard<std::mutex> lock(mutex);
        nextResult = r;
        nextError = std::move(error);
    }
    void setOpenFails(bool fails) {
        std::lock_guard<std::mutex> lock(mutex);
        openFails = fails;
    }
    std::vector<std::string> callList() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    // Waits until `pred` holds (with the lock held); false after five seconds.
    template <class Pred>
    bool await(Pred pred) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return pred(*this); });
    }
    bool isInCall() {
        std::lock_guard<std::mutex> lock(mutex);
        return inCall;
    }
};

class FakeRigLink : public RigLink {
  public:
    explicit FakeRigLink(std::shared_ptr<FakeRig> rig) : rig_(std::move(rig)) {}

    bool open(std::string& error) override {
        std::unique_lock<std::mutex> lock(rig_->mutex);
        ++rig_->openAttempts;
        enter(lock);
        bool ok = !rig_->openFails;
        if (ok)
            rig_->calls.push_back("open");
        else
            error = "Connection refused";
        leave();
        return ok;
    }
    void close() override {
        std::lock_guard<std::mutex> lock(rig_->mutex);
        rig_->calls.push_back("close");
        rig_->changed.notify_all();
    }
    RigResult setFrequency(std::uint64_t hz, std::string& error) override {
        return call("freq " + std::to_string(hz), error);
    }
    RigResult setFmMode(std::string& error) override { return call("mode FM", error); }
    RigResult setLevel(RigLevel level, float value, std::string& error) override {
        char text[40];
        std::snprintf(text, sizeof text, "%s %.3f",
                      level == RigLevel::Volume ? "volume" : "squelch", value);
        {
            std::lock_guard<std::mutex> lock(rig_->mutex);
            if (level == RigLevel::Volume && rig_->volumeUnsupported) {
                rig_->calls.push_back(std::string(text) + " unsupported");
                rig_->changed.notify_all();
                return RigResult::Unsupported;
            }
        }
        return call(text, error);
    }
    std::string description() const override { return "Fake rig"; }

  private:
    void enter(std::unique_lock<std::mutex>& lock) {
        rig_->inCall = true;
        rig_->changed.notify_all();
        rig_->changed.wait(lock, [&] { return !rig_->held; });
    }
    void leave() {
        rig_->inCall = false;
        rig_->changed.notify_all();
    }
    RigResult call(const std::string& what, std::string& error) {
        std::unique_lock<std::mutex> lock(rig_->mutex);
        enter(lock);
        RigResult r = rig_->nextResult;
        rig_->nextResult = RigResult::Done;
        if (r != RigResult::Done) error = rig_->nextError;
        rig_->calls.push_back(r == RigResult::Done ? what : what + " failed");
        leave();
        return r;
    }

    std::shared_ptr<FakeRig> rig_;
};

// Collects the worker's reports, from whatever thread they come.
struct ReportLog {
    std::mutex mutex;
    std::vector<std::string> texts;
    std::condition_variable changed;

    std::function<void(const std::string&)> sink() {
        return [this](const std::string& t) {
            std::lock_guard<std::mutex> lock(mutex);
            texts.push_back(t);
            changed.notify_all();
        };
    }
    std::vector<std::string> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return texts;
    }
    // Waits for a report containing `part`; false after five seconds.
    bool await(const std::string& part) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] {
            for (const std::string& t : texts)
                if (t.find(part) != std::string::npos) return true;
            return false;
        });
    }
};
