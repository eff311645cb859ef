// Numbers of groups, radios and patches. Standard systems number groups in 11 bits
// and radios in 14; Extended Addressing uses 16-bit talkgroups and 20-bit units.
// The model and the files carry 32 bits.
#pragma once

#include <cstdint>

using GroupId = std::uint32_t;
using RadioId = std::uint32_t;
using PatchId = std::uint32_t;
using DesigId = std::uint32_t;  // any of them: the key of the ID database

// The radio an individual call names with id 0 (a console or an unknown party):
// the first number past the 14-bit radio range, so it never meets a real radio.
constexpr RadioId kUnnamedRadio = 0x4000;

// The largest id of the 16-bit database that standard systems use.
constexpr DesigId kMaxStandardId = 0xFFFF;
