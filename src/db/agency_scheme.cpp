#include "db/desig_lists.h"

namespace {

// One row per letter 'A'..'N': agency, fleet and subfleet as mask and shift, and
// the bits below the subfleet that must be zero in a group under that letter.
constexpr AgencyScheme kSchemes[14] = {
    {7, 13, 127, 6, 3, 4, 0x000F},  // A
    {7, 13, 15, 9, 7, 6, 0x003F},   // B
    {7, 13, 7, 10, 7, 7, 0x007F},   // C
    {7, 13, 0, 0, 15, 9, 0x01FF},   // D
    {7, 13, 63, 7, 3, 5, 0x001F},   // E
    {7, 13, 31, 8, 7, 5, 0x001F},   // F
    {7, 13, 31, 8, 3, 6, 0x003F},   // G
    {7, 13, 15, 9, 3, 7, 0x007F},   // H
    {7, 13, 7, 10, 3, 8, 0x00FF},   // I
    {7, 13, 3, 11, 7, 8, 0x00FF},   // J
    {7, 13, 1, 12, 15, 8, 0x00FF},  // K
    {6, 13, 0, 0, 15, 10, 0x03FF},  // L
    {4, 13, 0, 0, 15, 11, 0x07FF},  // M
    {0, 0, 0, 0, 15, 12, 0x0FFF},   // N
};

// Any other letter: the plain scheme, which only asks for the low four bits clear.
constexpr AgencyScheme kPlain = {0, 0, 0, 0, 0, 0, 0x000F};

}  // namespace

const AgencyScheme& agencyScheme(char upperLetter) {
    if (upperLetter < 'A' || upperLetter > 'N') return kPlain;
    return kSchemes[upperLetter - 'A'];
}
