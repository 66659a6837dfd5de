// The publisher banner that both menu programs show at the top of their main
// screens. At the end of a program the second line is written with a full stop.
#pragma once

constexpr const char* kBannerLine1 = "PERSONAL LINES AUTO RATING - SUPPORT PROGRAMS";
constexpr const char* kBannerLine2 = "COPYRIGHT (C) 1992 QUILLBY & MARSH RATING WORKS";
