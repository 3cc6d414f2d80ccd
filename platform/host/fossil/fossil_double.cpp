// The in-process FOSSIL driver of the tests: every call is recorded with
// its answer; what the caller typed, the carrier and how much the driver
// takes are scripted.
#include "fossil/fossil_double.h"

#include <deque>
#include <vector>

#include "fossil/fossil_driver.h"

namespace {

// Stands in for a real line by answering requests from one shared, scripted state. Installing
// hands DoubleCall to FossilUseOverride, so FossilCall passes its registers here; DoubleCall works
// out ax from the script, keeps the bytes it took and appends a record. Tests install first, since
// that resets the whole state, then set the script, run the code and read the records back.
struct DoubleState {
  bool driver_present = true;
  bool carrier = true;
  bool accept_transmit = true;
  bool output_empty = true;
  uint16_t block_limit = 0xFFFF;
  std::deque<uint8_t> received;
  void (*hook)(const FossilCallRecord&) = nullptr;
  std::vector<FossilCallRecord> calls;
  std::vector<uint8_t> sent;
  std::vector<uint8_t> data;
};

// Made at first use and never deleted, so it stays usable while other static objects are
// destroyed.
DoubleState& State() {
  static DoubleState* state = new DoubleState;
  return *state;
}

uint16_t Status(const DoubleState& s) {
  uint16_t ax = kFossilStatusAlwaysOn;
  if (s.carrier) ax |= kFossilStatusCarrier;
  if (!s.received.empty()) ax |= kFossilStatusReceiveReady;
  if (s.accept_transmit) ax |= kFossilStatusOutputRoom;
  if (s.output_empty) ax |= kFossilStatusOutputEmpty;
  return ax;
}

uint16_t DoubleCall(const FossilRegisters& regs) {
  DoubleState& s = State();
  // The third value is where this call's bytes start in `data`: after a block of 10 bytes, the
  // next block's record holds 10.
  FossilCallRecord record{regs, 0, static_cast<uint16_t>(s.data.size()), 0};
  // The caller's buffer may be gone when the record is read; the bytes taken are kept in `data`.
  record.regs.block = nullptr;
  uint16_t ax = 0;
  switch (regs.ah) {
    case kFossilInitialise:
    case kFossilInitialiseExtended:
      ax = s.driver_present ? kFossilSignature : 0;
      break;
    case kFossilStatus:
      ax = Status(s);
      break;
    case kFossilReceiveWait:
      // A real driver would wait; here nothing will ever arrive.
      if (s.received.empty()) {
        ax = kFossilReceiveTimeout;
      } else {
        ax = s.received.front();
        s.received.pop_front();
      }
      break;
    case kFossilTransmitNoWait:
      if (s.accept_transmit) {
        s.sent.push_back(regs.al);
        ax = 1;
      }
      break;
    case kFossilWriteBlock: {
      // With a limit of 4 and cx 10, 4 bytes are taken and ax is 4; the caller has to offer the
      // other 6 again.
      uint16_t taken = regs.cx < s.block_limit ? regs.cx : s.block_limit;
      if (!regs.block) taken = 0;
      s.data.insert(s.data.end(), regs.block, regs.block + taken);
      // `sent` also holds single transmitted characters, in order with the blocks; `data` holds
      // block bytes alone.
      s.sent.insert(s.sent.end(), regs.block, regs.block + taken);
      record.data_count = taken;
      ax = taken;
      break;
    }
    default:
      break;
  }
  record.result = ax;
  s.calls.push_back(record);
  // Runs after the record is stored, so the hook sees this call counted and can change the script
  // for the next one.
  if (s.hook) s.hook(record);
  return ax;
}

}  // namespace

void FossilDoubleInstall() {
  State() = DoubleState();
  FossilUseOverride(DoubleCall);
}

void FossilDoubleUninstall() {
  State() = DoubleState();
  FossilUseOverride(nullptr);
}

// Only the initialise calls then answer 0. Unlike installing, this keeps the script and the
// records.
void FossilDoubleRemoveDriver() {
  State().driver_present = false;
  FossilUseOverride(DoubleCall);
}

void FossilDoubleSetCarrier(bool on) {
  State().carrier = on;
}

void FossilDoubleReceive(const uint8_t* bytes, size_t count) {
  State().received.insert(State().received.end(), bytes, bytes + count);
}

void FossilDoubleBlockLimit(uint16_t bytes_per_call) {
  State().block_limit = bytes_per_call;
}

void FossilDoubleAcceptTransmit(bool accept) {
  State().accept_transmit = accept;
}

void FossilDoubleOutputEmpty(bool empty) {
  State().output_empty = empty;
}

void FossilDoubleOnCall(void (*hook)(const FossilCallRecord& call)) {
  State().hook = hook;
}

size_t FossilDoubleCallCount() {
  return State().calls.size();
}

// An index past the end throws. The reference holds until another call is recorded or the records
// are cleared.
const FossilCallRecord& FossilDoubleCall(size_t index) {
  return State().calls.at(index);
}

const uint8_t* FossilDoubleSent() {
  return State().sent.data();
}

size_t FossilDoubleSentCount() {
  return State().sent.size();
}

const uint8_t* FossilDoubleData() {
  return State().data.data();
}

void FossilDoubleClearRecord() {
  State().calls.clear();
  State().sent.clear();
  State().data.clear();
}
