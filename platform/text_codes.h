// Control characters that the console and the caller's terminal act on,
// and the PC's sixteen text colours (foreground 0-15, background 0-7) with
// the numbers Turbo Pascal's CRT unit gives them.
#pragma once

#include <stdint.h>

constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kEsc = 0x1B;

constexpr uint8_t kBlack = 0;
constexpr uint8_t kBlue = 1;
constexpr uint8_t kGreen = 2;
constexpr uint8_t kCyan = 3;
constexpr uint8_t kRed = 4;
constexpr uint8_t kMagenta = 5;
constexpr uint8_t kBrown = 6;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kDarkGrey = 8;
constexpr uint8_t kLightBlue = 9;
constexpr uint8_t kLightGreen = 10;
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kLightRed = 12;
constexpr uint8_t kLightMagenta = 13;
constexpr uint8_t kYellow = 14;
constexpr uint8_t kBrightWhite = 15;

// The attribute byte of a text cell: bits 0-3 the foreground, 4-6 the
// background, 7 blink.
constexpr uint8_t kAttributeForeground = 0x0F;
constexpr uint8_t kAttributeBackground = 0x70;
constexpr uint8_t kAttributeBlink = 0x80;
constexpr uint8_t kNormalAttribute = kLightGrey;  // light grey on black

// The colour digit n of ANSI's 3n and 4n against the PC's colour number:
// the two orders swap red and blue (and so cyan and brown).
constexpr uint8_t kAnsiToPcColor[8] = {kBlack, kRed,     kGreen, kBrown,
                                       kBlue,  kMagenta, kCyan,  kLightGrey};
constexpr uint8_t kPcToAnsiColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};
