// The 28-bit control-channel message forms the monitor recognises, and their
// 12 check bits, for generating control channels.
#pragma once

#include <cstdint>
#include <vector>

namespace synth {

// Check bits of the (40,28) code: the remainder of the message times x^12
// divided by the generator x^12+x^10+x^8+x^5+x^4+x^3+1.
std::uint16_t checkBits(std::uint32_t value);
// Message in bits 39-12, check bits in 11-0.
std::uint64_t codeword(std::uint32_t value);

// Filler for frames with nothing to say: a form the monitor ignores.
constexpr std::uint32_t kIdleMessage = 0xFC00000;

// Site id with its control channel (noted as such).
std::uint32_t siteMessage(unsigned site, unsigned lcn);
// Site id of a single-channel system.
std::uint32_t singleChannelSiteMessage(unsigned site, unsigned lcn);
// Site message of a networked system.
std::uint32_t networkedSiteMessage(unsigned site);

// Group call assignment, two messages: caller bits 13-8 go in the first,
// bits 7-0 in the second.
std::vector<std::uint32_t> groupCallMessages(unsigned lcn, unsigned group, unsigned caller,
                                             bool digital, bool emergency);
// Individual call assignment, two messages: the calling radio first, the
// called radio second.
std::vector<std::uint32_t> individualCallMessages(unsigned lcn, unsigned caller, unsigned callee);
std::uint32_t groupUpdateMessage(unsigned lcn, unsigned group, bool digital, bool emergency);
// f2 selects the "F" flag of an individual update.
std::uint32_t individualUpdateMessage(unsigned lcn, unsigned radio, bool digital, bool f2);
std::uint32_t patchMessage(unsigned patch, unsigned group);
// Group 0: the radio leaves its group.
std::uint32_t affiliationMessage(unsigned radio, unsigned group);

// Extended Addressing: every message is a pair, the two messages of one frame.
struct EaPair {
    std::uint32_t first;
    std::uint32_t second;
};
// System information: the 16-bit system id, the LCN of this control channel.
EaPair eaSystemInfo(unsigned system, unsigned lcn);
// The site word (10-bit site, EA flag set), the same in both messages.
EaPair eaSiteId(unsigned site);
EaPair eaAdjacentSite(unsigned site, unsigned lcn, unsigned index);
// Group call: digital (ProVoice) or analog; update repeats a call already up.
EaPair eaGroupCall(unsigned lcn, unsigned group, unsigned caller, bool digital, bool emergency,
                   bool update);
EaPair eaIndividualCall(unsigned lcn, unsigned caller, unsigned callee, bool digital);
EaPair eaAllCall(unsigned lcn, unsigned caller, bool digital);
EaPair eaLogin(unsigned radio, unsigned group);
EaPair eaPatch(unsigned supergroup, unsigned member);
EaPair eaPatchDelete(unsigned supergroup);
// Qualifier 0 temporary disable, 1 corrupt personality, 2 revoke id, 3 re-enable.
EaPair eaUnitEnable(unsigned radio, unsigned qualifier);
EaPair eaStatus(unsigned radio, unsigned status);

// The system key (ESK) as a keyed site puts it on every message, before the
// check bits are computed.
constexpr std::uint32_t kEskPattern = 0xA0u << 20;

}  // namespace synth
