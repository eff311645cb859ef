// Which reading the control channel needs: standard agency-fleet-subfleet or
// Extended Addressing, and whether the system key (ESK) is on its messages.
// Decided from the valid messages themselves unless a setting forces it.
#pragma once

#include <cstdint>

enum class FlavourChoice { Auto, Standard, Ea };
enum class KeyChoice { Auto, On, Off };

// The key: XORed into bits 27-20 of both messages of every frame, after the
// check code was computed, so it is removed only from messages that passed.
constexpr std::uint32_t kSystemKeyMask = 0xA0u << 20;

class FlavourDetector {
  public:
    void configure(FlavourChoice flavour, KeyChoice key);
    void reset();  // forgets what was heard, keeps the settings

    // One valid message, as received (still keyed), with its place in the frame.
    void observe(std::uint32_t raw, bool firstOfFrame);
    // A message that failed its check: it ends a frame's pair.
    void observeBad() { haveFirst_ = false; }

    bool keyed() const { return keyed_; }
    bool extendedAddressing() const { return ea_; }
    // Whether the reading is decided (set, or heard): until then no message may be
    // read as anything, as either reading would state facts that were not sent.
    bool decided() const { return decided_; }
    // Whether the flavour is heard rather than set.
    bool automatic() const { return flavourChoice_ == FlavourChoice::Auto; }
    // The message with the key removed when the key is on.
    std::uint32_t unkeyed(std::uint32_t raw) const { return keyed_ ? raw ^ kSystemKeyMask : raw; }

    // What was heard, over the last kWindow votes of each kind.
    int plainVotes() const { return plain_.count(); }
    int keyedVotes() const { return keyedWords_.count(); }
    int eaSiteVotes() const { return eaSite_.count(); }
    int standardSiteVotes() const { return standardSite_.count(); }
    int systemInfoVotes() const { return systemInfo_.count(); }
    // First words of frames whose type EA knows, against those it does not.
    int eaKnownVotes() const { return eaKnown_.count(); }
    int eaUnknownVotes() const { return eaKnown_.seen - eaKnown_.count(); }

    // Votes needed before anything is decided, and the margin one side must have.
    static constexpr int kMinVotes = 6;
    static constexpr int kMargin = 4;
    static constexpr int kWindow = 64;
    // Plain words that settle the key for a standard site, and the repeats of one
    // site word that decide it: as many as the first identification of a system
    // takes, so a standard site is read from the moment it is identified.
    static constexpr int kSettleVotes = 3;
    static constexpr int kSiteRepeats = 3;

  private:
    // The last kWindow votes of one kind: 1 for this kind, 0 for its rival.
    struct Tally {
        std::uint64_t history = 0;
        int seen = 0;
        int ones = 0;  // of history
        void vote(bool self);
        int count() const;
    };
    void decideKey();
    void decideFlavour();
    bool keySettled() const;
    bool standardShown() const;
    // The flavour's votes of one message read with the key as decided.
    void voteFlavour(std::uint32_t v, bool firstOfFrame);
    // Once the key is decided the flavour's votes so far were read wrongly:
    // they are counted again from the frames kept.
    void recountFlavour();

    FlavourChoice flavourChoice_ = FlavourChoice::Auto;
    KeyChoice keyChoice_ = KeyChoice::Auto;
    bool keyed_ = false;
    bool ea_ = false;
    bool decided_ = false;

    Tally plain_, keyedWords_;                  // FC/FD against 5C/5D
    Tally eaSite_, standardSite_, systemInfo_;  // site words and EA system words
    Tally eaKnown_;                             // first words of a type EA has
    // Frames of the standard idle form (an FC first word whose second is not an EA
    // system word's) against EA system words.
    Tally standardIdle_;
    // The site named by the last site words that name one, and how often in a row.
    std::uint32_t lastSite_ = 0;
    int siteRepeats_ = 0;
    std::uint32_t first_ = 0;
    bool haveFirst_ = false;
    std::uint32_t lastSystemInfo_ = 0;
    // The last messages heard, as received, with their place in the frame.
    static constexpr int kKept = 32;  // a power of two
    struct Kept {
        std::uint32_t raw;
        bool first;
    };
    Kept kept_[kKept] = {};
    int keptCount_ = 0, keptNext_ = 0;
};

extern FlavourDetector flavourDetector;
