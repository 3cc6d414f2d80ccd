// An in-process FOSSIL driver for tests: it records every call and answers
// as the test scripts it. Installed in place of the driver chosen by
// FOSSIL.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fossil.h"

struct FossilCallRecord {
  FossilRegisters regs;  // `block` is null here; the bytes are in `data`
  uint16_t result;       // AX returned
  uint16_t data_offset;  // where this call's block bytes start in FossilDoubleData()
  uint16_t data_count;   // bytes of the block that the driver took
};

// Installs the double: a driver is present (answers 1954h), carrier on,
// nothing received, every byte taken. Clears the record.
void FossilDoubleInstall();
// Removes any driver: initialisation no longer answers 1954h.
void FossilDoubleRemoveDriver();
// Takes the double out: the next call chooses the driver from FOSSIL again.
void FossilDoubleUninstall();

void FossilDoubleSetCarrier(bool on);
// Bytes the caller "typed": status reports them, function 02h takes them.
void FossilDoubleReceive(const uint8_t* bytes, size_t count);
// At most this many bytes are taken per block write (0: none are taken).
void FossilDoubleBlockLimit(uint16_t bytes_per_call);
// Whether transmit-without-wait takes its byte.
void FossilDoubleAcceptTransmit(bool accept);
// Whether status reports the output buffer empty.
void FossilDoubleOutputEmpty(bool empty);
// Called on every driver call after it is recorded (for example to drop
// the carrier after a number of calls). Null for none.
void FossilDoubleOnCall(void (*hook)(const FossilCallRecord& call));

size_t FossilDoubleCallCount();
const FossilCallRecord& FossilDoubleCall(size_t index);
// Every byte the caller received, in order (block writes and transmits).
const uint8_t* FossilDoubleSent();
size_t FossilDoubleSentCount();
// Block-write bytes of all calls, indexed by data_offset.
const uint8_t* FossilDoubleData();
void FossilDoubleClearRecord();
