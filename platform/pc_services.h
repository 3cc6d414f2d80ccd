// Function numbers of the BIOS, DOS and multiplex services the programs
// call through CallInterrupt (interrupts.h), with the values they take and
// answer. A function is given as the AX it is called with: AH the
// function, AL the subfunction (00h where it has none).
#pragma once

#include <stdint.h>

// Video BIOS, interrupt 10h.
constexpr uint16_t kVideoSetCursor = 0x0200;             // BH page, DH row, DL column (from 0)
constexpr uint16_t kVideoReadCursor = 0x0300;            // BH page -> DX position, CX cursor shape
constexpr uint16_t kVideoTeletype = 0x0E00;              // AL the character
constexpr uint16_t kVideoGetMode = 0x0F00;               // -> AL mode, AH columns, BH page
constexpr uint16_t kVideoAlternate = 0x1200;             // BL the subfunction:
constexpr uint8_t kVideoAlternateEgaInformation = 0x10;  // -> BH mono, BL memory, CX switches
constexpr uint16_t kVideoEgaAbsent = 0xFFFF;  // a CX preset to this stays so without an EGA BIOS
constexpr uint8_t kVideoAlternateAddressing = 0x32;  // AL 12h on VGA and MCGA
constexpr uint8_t kVideoAlternateSupported = 0x12;
constexpr uint16_t kVideoStateSize = 0x1C00;  // CX the states; AL 1Ch on a VGA
constexpr uint16_t kVideoStateAll = 0x0007;
constexpr uint8_t kVideoStateSupported = 0x1C;
constexpr uint16_t kDesqviewVideoBuffer = 0xFE00;  // ES:DI the buffer -> the window's buffer

// System services, interrupt 15h.
constexpr uint16_t kDesqviewPause = 0x1000;  // gives up the rest of the time slice

// DOS, interrupt 21h.
constexpr uint16_t kDosGetDate = 0x2A00;       // -> CX year, DH month, DL day, AL weekday
constexpr uint16_t kDosSetDate = 0x2B01;       // with the check words below: DESQview's check
constexpr uint16_t kDesqviewCheckCx = 0x4445;  // "DE"
constexpr uint16_t kDesqviewCheckDx = 0x5351;  // "SQ"
constexpr uint8_t kDosDateRefused = 0xFF;      // AL after a date DOS will not set
constexpr uint16_t kDosGetTime = 0x2C00;       // -> CH hour, CL minute, DH second, DL 1/100
constexpr uint16_t kDosGetVersion = 0x3000;    // -> AL major, AH minor
constexpr uint8_t kOs2DosMajor = 20;  // the major version a DOS session of OS/2 2.x reports
constexpr uint16_t kDosSharingRetry = 0x440B;    // CX delay count, DX retries
constexpr uint16_t kNetwareConnection = 0xDC00;  // -> AL connection number, 0 without NetWare

// Multiplex, interrupt 2Fh.
constexpr uint16_t kShareCheck = 0x1000;  // -> AL FFh when file sharing is installed
constexpr uint8_t kShareInstalled = 0xFF;
constexpr uint16_t kReleaseTimeSlice = 0x1680;  // -> AL 00h when released
