#include "decode/ea_interpreter.h"

namespace {

constexpr std::uint32_t bits(std::uint32_t v, int hi, int lo) {
    return (v >> lo) & ((1u << (hi - lo + 1)) - 1);
}
constexpr bool bit(std::uint32_t v, int n) {
    return (v >> n) & 1;
}

// Message types of the first word (bits 27-23) and, under kUseMt2, of bits 22-19.
enum : std::uint32_t {
    kTdmaGroup = 0x01,
    kDataGroup = 0x02,
    kDigitalGroup = 0x03,
    kAnalogGroup = 0x06,
    kIndividual = 0x10,
    kDataAssignment = 0x12,
    kAllCall = 0x16,
    kLogin = 0x19,
    kUseMt2 = 0x1F,
};
enum : std::uint32_t {
    kTestCall = 0x0,
    kAdjacentSite = 0x1,
    kStatus = 0x4,
    kUnitEnable = 0x7,
    kSystemInfo = 0x8,
    kSiteId = 0xA,
    kRegroupPlan = 0xB,
    kPatch = 0xC,
};

// Layouts marked "single source" below were described by one peer decoder only
// and no real message has tested them; the others were checked against real words
// or are stated by independent sources.

// LCNs 26 to 31 in an assignment are status codes (queued, busy, denied...), not
// channels.
constexpr std::uint32_t kLastVoiceLcn = 25;

}  // namespace

void EaInterpreter::firstMessage(std::uint32_t value, bool valid) {
    if (haveFirst_) ++pairsDropped;  // its second half never came
    first_ = value;
    firstValid_ = valid;
    haveFirst_ = true;
}

void EaInterpreter::secondMessage(std::uint32_t value, bool valid, TrunkFactSink& sink) {
    if (!haveFirst_ || !firstValid_ || !valid) {
        ++pairsDropped;
        haveFirst_ = false;
        return;
    }
    haveFirst_ = false;
    interpretPair(first_, value, sink);
}

void EaInterpreter::interpretPair(std::uint32_t m1, std::uint32_t m2, TrunkFactSink& sink) {
    const std::uint32_t mt1 = bits(m1, 27, 23);
    auto reject = [this] { ++pairsRejected; };
    ++pairsRead;
    switch (mt1) {
        case kDigitalGroup:
        case kAnalogGroup: {
            // The second word repeats the type: a pair of two different frames'
            // halves is not a call.
            if (bits(m2, 27, 23) != mt1) return reject();
            GroupGrant f;
            f.lcn = static_cast<std::uint16_t>(bits(m1, 21, 17));
            if (f.lcn == 0 || f.lcn > kLastVoiceLcn) return void(++idleWords);
            f.group = bits(m1, 15, 0);
            f.caller = bits(m2, 19, 0);
            f.digital = mt1 == kDigitalGroup;
            f.emergency = bit(m2, 20);
            sink.groupGrant(f);
            return;
        }
        case kIndividual: {
            // Single source: the whole layout.
            IndividualGrant f;
            f.lcn = static_cast<std::uint16_t>(bits(m2, 24, 20));
            f.idA = bits(m1, 19, 0);  // the callee
            f.idB = bits(m2, 19, 0);  // the caller
            f.digital = bit(m1, 21);
            // Both ids 0: the working channel's half of a test call.
            if (f.idA == 0 && f.idB == 0) return void(++idleWords);
            if (f.lcn == 0 || f.lcn > kLastVoiceLcn) return void(++idleWords);
            if (f.idA == 0) f.idA = kUnnamedRadio;
            if (f.idB == 0) f.idB = kUnnamedRadio;
            sink.individualGrant(f);
            return;
        }
        case kAllCall: {
            // A call to every unit: group 0 stands for all of them. Single source.
            GroupGrant f;
            f.lcn = static_cast<std::uint16_t>(bits(m1, 21, 17));
            if (f.lcn == 0 || f.lcn > kLastVoiceLcn) return void(++idleWords);
            f.group = 0;
            f.caller = bits(m2, 19, 0);
            f.digital = bit(m1, 16);
            sink.groupGrant(f);
            return;
        }
        case kLogin:
            // Single source: group in bits 15-0, unit in the second word.
            sink.affiliation(Affiliation{bits(m2, 19, 0), bits(m1, 15, 0)});
            return;
        case kTdmaGroup:
        case kDataGroup:
        case kDataAssignment:
            ++idleWords;
            return;
        case kUseMt2:
            break;
        default:
            ++unknownWords;
            return;
    }
    switch (bits(m1, 22, 19)) {
        case kSystemInfo:
            if (bits(m2, 27, 23) != 0x0C) return reject();
            sink.systemInfo(
                SystemInfo{bits(m1, 15, 0), static_cast<std::uint16_t>(bits(m2, 4, 0)), keyed});
            return;
        case kSiteId:
            // The flags (bits 11-5) as heard: their value is the same on both real
            // EA sites, their meaning (priority, home, failsoft, the EA flag) is
            // one reading of two.
            if (m2 != m1) return reject();
            sink.eaSite(EaSite{bits(m1, 16, 12) << 5 | bits(m1, 4, 0), bits(m1, 11, 5), keyed});
            return;
        case kAdjacentSite:
            // Site and control channel from two sources and a real word; the
            // index (bits 11-8) single source.
            if (m2 != m1) return reject();
            sink.adjacentSite(AdjacentSite{bits(m1, 7, 0),
                                           static_cast<std::uint16_t>(bits(m1, 16, 12)),
                                           static_cast<std::uint16_t>(bits(m1, 11, 8))});
            return;
        case kPatch:
            if (m2 == m1) {
                // The same word twice takes the supergroup down.
                sink.patchDelete(PatchDelete{bits(m1, 15, 0)});
            } else if (bit(m1, 16)) {
                // Single source: the option (bits 18-16 of the first word, 7 an
                // active patch) and the sequence number (bits 27-23 of the
                // second; an older reading takes 27-20). Real words agree with
                // both readings.
                sink.patchJoin(PatchJoin{bits(m1, 15, 0), bits(m2, 19, 0), false,
                                         static_cast<std::int32_t>(bits(m2, 27, 23)),
                                         static_cast<std::int32_t>(bits(m1, 18, 16))});
            } else {
                ++unknownWords;
            }
            return;
        case kUnitEnable:
            // The first word repeats the unit's low 19 bits (real words). The
            // qualifier's place is single source (another peer puts it in 23-22).
            if (bits(m1, 18, 0) != bits(m2, 18, 0)) return reject();
            sink.unitEnable(UnitEnable{bits(m2, 19, 0), bits(m2, 27, 26)});
            return;
        case kStatus:
            // Single source.
            sink.unitStatus(UnitStatus{bits(m2, 19, 0), bits(m1, 7, 0)});
            return;
        case kTestCall:
        case kRegroupPlan:
            ++idleWords;
            return;
        default:
            ++unknownWords;
            return;
    }
}
