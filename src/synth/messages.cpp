#include "synth/messages.h"

namespace synth {

namespace {

constexpr std::uint32_t kGenerator = 0x1539;  // degree 12

constexpr std::uint32_t field(unsigned v, unsigned bits, unsigned low) {
    return (static_cast<std::uint32_t>(v) & ((1u << bits) - 1)) << low;
}

}  // namespace

std::uint16_t checkBits(std::uint32_t value) {
    std::uint64_t r = static_cast<std::uint64_t>(value & 0xFFFFFFF) << 12;
    for (int bit = 39; bit >= 12; --bit)
        if (r & (1ull << bit)) r ^= static_cast<std::uint64_t>(kGenerator) << (bit - 12);
    return static_cast<std::uint16_t>(r & 0xFFF);
}

std::uint64_t codeword(std::uint32_t value) {
    return (static_cast<std::uint64_t>(value & 0xFFFFFFF) << 12) | checkBits(value);
}

// Site forms share bits 27-19 = 111111010, control channel in bits 16-12 and
// the site in bits 5-0; bits 8-6 tell them apart.
std::uint32_t siteMessage(unsigned site, unsigned lcn) {
    return (0x1FAu << 19) | field(lcn, 5, 12) | (1u << 8) | field(site, 6, 0);
}

std::uint32_t singleChannelSiteMessage(unsigned site, unsigned lcn) {
    return (0x1FAu << 19) | field(lcn, 5, 12) | (3u << 6) | field(site, 6, 0);
}

std::uint32_t networkedSiteMessage(unsigned site) {
    return (0x1FAu << 19) | field(site, 6, 0);
}

// Bit 27 = 0; bit 26 digital, bit 25 emergency; channel in bits 16-12, group
// in bits 10-0.
std::vector<std::uint32_t> groupCallMessages(unsigned lcn, unsigned group, unsigned caller,
                                             bool digital, bool emergency) {
    const std::uint32_t common = (digital ? 1u << 26 : 0) | (emergency ? 1u << 25 : 0) |
                                 field(lcn, 5, 12) | field(group, 11, 0);
    return {common | field(caller >> 8, 6, 19), common | field(caller, 8, 17)};
}

// Bits 27-22 = 111101, channel in bits 19-15, radio in bits 13-0.
std::vector<std::uint32_t> individualCallMessages(unsigned lcn, unsigned caller, unsigned callee) {
    const std::uint32_t common = (0x3Du << 22) | field(lcn, 5, 15);
    return {common | field(caller, 14, 0), common | field(callee, 14, 0)};
}

// Bits 27-22 = 111011, channel in bits 19-15; bit 14 tells an individual
// update from a group one. Bit 21 clear marks an emergency (group) or the F
// flag (individual), bit 20 a digital call.
std::uint32_t groupUpdateMessage(unsigned lcn, unsigned group, bool digital, bool emergency) {
    return (0x3Bu << 22) | (emergency ? 0 : 1u << 21) | (digital ? 1u << 20 : 0) |
           field(lcn, 5, 15) | field(group, 11, 0);
}

std::uint32_t individualUpdateMessage(unsigned lcn, unsigned radio, bool digital, bool f2) {
    return (0x3Bu << 22) | (f2 ? 0 : 1u << 21) | (digital ? 1u << 20 : 0) | field(lcn, 5, 15) |
           (1u << 14) | field(radio, 14, 0);
}

// Bits 27-22 = 111100, patch in bits 21-11, member group in bits 10-0.
std::uint32_t patchMessage(unsigned patch, unsigned group) {
    return (0x3Cu << 22) | field(patch, 11, 11) | field(group, 11, 0);
}

// Bits 27-25 = 110, group in bits 24-14, radio in bits 13-0.
std::uint32_t affiliationMessage(unsigned radio, unsigned group) {
    return (6u << 25) | field(group, 11, 14) | field(radio, 14, 0);
}

// Extended Addressing: type in bits 27-23 of the first message, and in bits
// 22-19 under type 0x1F.
namespace {
constexpr std::uint32_t ea(unsigned type) {
    return std::uint32_t{type} << 23;
}
constexpr std::uint32_t eaSystemWord(unsigned subtype) {
    return ea(0x1F) | std::uint32_t{subtype} << 19;
}
}  // namespace

EaPair eaSystemInfo(unsigned system, unsigned lcn) {
    // The second word's middle bits as both systems heard so far send them.
    return {eaSystemWord(0x8) | field(system, 16, 0), ea(0x0C) | 0x060Eu << 5 | field(lcn, 5, 0)};
}

EaPair eaSiteId(unsigned site) {
    // Flags as heard on air: home site, EA flag.
    const std::uint32_t w =
        eaSystemWord(0xA) | field(site >> 5, 5, 12) | 0x09u << 5 | field(site, 5, 0);
    return {w, w};
}

EaPair eaAdjacentSite(unsigned site, unsigned lcn, unsigned index) {
    const std::uint32_t w =
        eaSystemWord(0x1) | field(lcn, 5, 12) | field(index, 4, 8) | field(site, 8, 0);
    return {w, w};
}

EaPair eaGroupCall(unsigned lcn, unsigned group, unsigned caller, bool digital, bool emergency,
                   bool update) {
    const std::uint32_t type = ea(digital ? 0x03 : 0x06);
    // Transmission trunking (bit 21) as every call heard so far.
    return {type | field(lcn, 5, 17) | (update ? 1u << 16 : 0) | field(group, 16, 0),
            type | 1u << 21 | (emergency ? 1u << 20 : 0) | field(caller, 20, 0)};
}

EaPair eaIndividualCall(unsigned lcn, unsigned caller, unsigned callee, bool digital) {
    return {ea(0x10) | (digital ? 1u << 21 : 0) | field(callee, 20, 0),
            field(lcn, 5, 20) | field(caller, 20, 0)};
}

EaPair eaAllCall(unsigned lcn, unsigned caller, bool digital) {
    return {ea(0x16) | field(lcn, 5, 17) | (digital ? 1u << 16 : 0), field(caller, 20, 0)};
}

EaPair eaLogin(unsigned radio, unsigned group) {
    return {ea(0x19) | field(group, 16, 0), field(radio, 20, 0)};
}

EaPair eaPatch(unsigned supergroup, unsigned member) {
    // Option 7: active; the second word's site sequence number 1.
    return {eaSystemWord(0xC) | 7u << 16 | field(supergroup, 16, 0),
            1u << 23 | field(member, 20, 0)};
}

EaPair eaPatchDelete(unsigned supergroup) {
    const std::uint32_t w = eaSystemWord(0xC) | field(supergroup, 16, 0);
    return {w, w};
}

EaPair eaUnitEnable(unsigned radio, unsigned qualifier) {
    return {eaSystemWord(0x7) | field(radio, 19, 0), field(qualifier, 2, 26) | field(radio, 20, 0)};
}

EaPair eaStatus(unsigned radio, unsigned status) {
    return {eaSystemWord(0x4) | field(status, 8, 0), field(radio, 20, 0)};
}

}  // namespace synth
