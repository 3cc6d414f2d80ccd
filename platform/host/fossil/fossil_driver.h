// Links between the FOSSIL dispatcher and the drivers that stand for the
// caller's line. Each driver serves one line; the dispatcher ignores the
// port number except for the presence probe.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fossil.h"

// One driver's operations on its line; `context` is handed to each, so
// one set of operations can serve several lines of a kind.
struct FossilLine {
  void* context = nullptr;
  void (*open)(void* context) = nullptr;         // first initialisation of a port
  uint16_t (*status)(void* context) = nullptr;   // AX of function 03h; never blocks
  uint16_t (*receive)(void* context) = nullptr;  // AX of function 02h: waits for one byte
  // Bytes taken, without waiting (function 01h sends through it too).
  uint16_t (*write_block)(void* context, const uint8_t* bytes, uint16_t count) = nullptr;
  void (*flow_control)(void* context, uint8_t mode) = nullptr;
  // Copies up to `count` data bytes that wait, without taking them; -1
  // when the line cannot show them (null: never can).
  long (*peek)(void* context, uint8_t* bytes, size_t count) = nullptr;
};

// Status bits every driver reports besides the three the door reads.
constexpr uint16_t kFossilStatusAlwaysOn = 0x0008;    // AL bit 3
constexpr uint16_t kFossilStatusOutputRoom = 0x2000;  // AH bit 5
// Receive found the line hung up with nothing left to read.
constexpr uint16_t kFossilReceiveTimeout = 0x8000;  // AH bit 7

// Driver constructors: false when the line is not there (no driver).
bool FossilStdioLine(FossilLine* line);
bool FossilFdLine(int fd, FossilLine* line);
bool FossilTelnetLine(int fd, FossilLine* line);
bool FossilSerialLine(const char* path, FossilLine* line);
// "connect:HOST:PORT" (the text after "connect:"); `why` says what failed.
bool FossilConnectLine(const char* target, FossilLine* line, std::string* why);

// Puts an in-process driver in front of every call (null: back to the
// driver chosen by FOSSIL, chosen again at the next call).
void FossilUseOverride(uint16_t (*call)(const FossilRegisters& regs));
