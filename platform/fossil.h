// The FOSSIL serial driver, reached through software interrupt 14h: AH the
// function, DX the port (0 = COM1), result in AX.
#pragma once

#include <stdint.h>

struct FossilRegisters {
  uint8_t ah;
  uint8_t al;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
  const uint8_t* block;  // ES:DI of the block write
};

// Calls the driver; returns AX. Without a driver, initialisation does not
// answer kFossilSignature.
uint16_t FossilCall(const FossilRegisters& regs);

// One function on `port` with the registers it takes; BX and the rest are 0.
inline uint16_t FossilFunction(uint8_t function, uint16_t port, uint8_t al = 0, uint16_t cx = 0,
                               const uint8_t* block = nullptr) {
  FossilRegisters regs{function, al, 0, cx, port, block};
  return FossilCall(regs);
}

constexpr uint8_t kFossilReceiveWait = 0x02;
constexpr uint8_t kFossilStatus = 0x03;
constexpr uint8_t kFossilInitialise = 0x04;
constexpr uint8_t kFossilTransmitNoWait = 0x0B;
constexpr uint8_t kFossilFlowControl = 0x0F;
constexpr uint8_t kFossilWriteBlock = 0x19;
constexpr uint8_t kFossilInitialiseExtended = 0x1C;

constexpr uint16_t kFossilSignature = 0x1954;
constexpr uint16_t kFossilProbePort = 0x00FF;
constexpr uint8_t kFossilFlowCtsRts = 0x02;

// Status: AH bits, then AL bits.
constexpr uint16_t kFossilStatusReceiveReady = 0x0100;  // AH bit 0
constexpr uint16_t kFossilStatusOutputEmpty = 0x4000;   // AH bit 6
constexpr uint16_t kFossilStatusCarrier = 0x0080;       // AL bit 7
