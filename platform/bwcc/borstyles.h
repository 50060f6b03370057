// The BorShade styles, which the programs give in their templates and the shade draws.
#pragma once

#include <cstdint>

// Styles of the class "BorShade", in the low four bits of a control's style.
constexpr uint32_t BSS_GROUP = 1;   // recessed panel grouping controls
constexpr uint32_t BSS_HDIP = 2;    // horizontal dividing line, cut into the face
constexpr uint32_t BSS_VDIP = 3;    // vertical dividing line, cut into the face
constexpr uint32_t BSS_HBUMP = 4;   // horizontal dividing line, standing out of the face
constexpr uint32_t BSS_VBUMP = 5;   // vertical dividing line, standing out of the face
constexpr uint32_t BSS_RGROUP = 6;  // raised panel grouping controls
constexpr uint32_t BSS_KINDMASK = 0x000F;
