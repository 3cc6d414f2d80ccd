// The in-process driver that the door kit's tests script.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "fossil.h"
#include "fossil/fossil_double.h"

namespace {

// Here dx comes after block, so a call that sets only the port has to spell out al, cx and a null
// block first.
uint16_t Call(uint8_t ah, uint8_t al = 0, uint16_t cx = 0, const void* block = nullptr,
              uint16_t dx = 0) {
  FossilRegisters r{ah, al, 0, cx, dx, static_cast<const uint8_t*>(block)};
  return FossilCall(r);
}

// Building the string from pointer and count keeps any zero bytes that were sent.
std::string Sent() {
  return std::string(reinterpret_cast<const char*>(FossilDoubleSent()), FossilDoubleSentCount());
}

class FossilDoubleTest : public ::testing::Test {
 protected:
  void SetUp() override { FossilDoubleInstall(); }
  void TearDown() override { FossilDoubleUninstall(); }
};

TEST_F(FossilDoubleTest, AnswersInitialisationUntilTheDriverIsRemoved) {
  EXPECT_EQ(Call(kFossilInitialiseExtended, 0, 0, nullptr, kFossilProbePort), kFossilSignature);
  EXPECT_EQ(Call(kFossilInitialise, 0, 0, nullptr, 1), kFossilSignature);
  FossilDoubleRemoveDriver();
  EXPECT_NE(Call(kFossilInitialiseExtended, 0, 0, nullptr, kFossilProbePort), kFossilSignature);
  EXPECT_NE(Call(kFossilInitialise), kFossilSignature);
  // The two calls made after the driver was removed are recorded too, hence four.
  ASSERT_EQ(FossilDoubleCallCount(), 4u);
  EXPECT_EQ(FossilDoubleCall(0).regs.dx, kFossilProbePort);
  EXPECT_EQ(FossilDoubleCall(1).regs.ah, kFossilInitialise);
  EXPECT_EQ(FossilDoubleCall(1).result, kFossilSignature);
}

TEST_F(FossilDoubleTest, StatusFollowsTheScript) {
  uint16_t idle = Call(kFossilStatus);
  EXPECT_TRUE(idle & kFossilStatusCarrier);
  EXPECT_TRUE(idle & kFossilStatusOutputEmpty);
  EXPECT_FALSE(idle & kFossilStatusReceiveReady);

  // 0 and FFh are the extremes of a byte; a receive that took either for "nothing there" would
  // fail the loop below.
  const uint8_t typed[] = {'y', 0, 0xFF};
  FossilDoubleReceive(typed, sizeof typed);
  FossilDoubleSetCarrier(false);
  FossilDoubleOutputEmpty(false);
  uint16_t busy = Call(kFossilStatus);
  EXPECT_TRUE(busy & kFossilStatusReceiveReady);
  EXPECT_FALSE(busy & kFossilStatusCarrier);
  EXPECT_FALSE(busy & kFossilStatusOutputEmpty);

  // Receive hands out the typed bytes in order, 0 and FFh included.
  for (uint8_t b : typed) EXPECT_EQ(Call(kFossilReceiveWait), b);
  EXPECT_FALSE(Call(kFossilStatus) & kFossilStatusReceiveReady);
}

TEST_F(FossilDoubleTest, RecordsWhatBlockWritesAndTransmitsTook) {
  // With a limit of 3, "Hello" is cut to "Hel"; the caller then offers the remaining "lo", which
  // fits whole.
  FossilDoubleBlockLimit(3);
  EXPECT_EQ(Call(kFossilWriteBlock, 0, 5, "Hello"), 3);
  EXPECT_EQ(Call(kFossilWriteBlock, 0, 2, "lo"), 2);
  EXPECT_EQ(Call(kFossilTransmitNoWait, '\r'), 1);
  FossilDoubleAcceptTransmit(false);
  EXPECT_EQ(Call(kFossilTransmitNoWait, '\n'), 0);
  FossilDoubleBlockLimit(0);
  // A limit of 0 refuses the block, yet the call still counts as the fifth record.
  EXPECT_EQ(Call(kFossilWriteBlock, 0, 1, "!"), 0);

  EXPECT_EQ(Sent(), "Hello\r");
  ASSERT_EQ(FossilDoubleCallCount(), 5u);
  const FossilCallRecord& second = FossilDoubleCall(1);
  EXPECT_EQ(second.regs.cx, 2);
  // The record drops the caller's pointer; the bytes taken are found through data_offset and
  // data_count instead.
  EXPECT_EQ(second.regs.block, nullptr);
  // The first write took 3 bytes, so the second one's data starts at offset 3.
  EXPECT_EQ(second.data_offset, 3);
  EXPECT_EQ(second.data_count, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FossilDoubleData()) + second.data_offset,
                        second.data_count),
            "lo");
  EXPECT_EQ(FossilDoubleCall(4).data_count, 0);

  FossilDoubleClearRecord();
  EXPECT_EQ(FossilDoubleCallCount(), 0u);
  EXPECT_EQ(FossilDoubleSentCount(), 0u);
}

// Shared with the hook and kept between tests, so a test must zero it before installing the hook.
int calls_seen = 0;
void DropCarrierAfterTwo(const FossilCallRecord&) {
  if (++calls_seen == 2) FossilDoubleSetCarrier(false);
}

TEST_F(FossilDoubleTest, HookRunsAfterEachCallIsRecorded) {
  calls_seen = 0;
  FossilDoubleOnCall(DropCarrierAfterTwo);
  EXPECT_TRUE(Call(kFossilStatus) & kFossilStatusCarrier);
  // The hook drops the carrier during this second call, but its result was settled before the hook
  // ran; only the third call shows the loss.
  EXPECT_TRUE(Call(kFossilStatus) & kFossilStatusCarrier);
  EXPECT_FALSE(Call(kFossilStatus) & kFossilStatusCarrier);
  EXPECT_EQ(calls_seen, 3);
  // A fresh install forgets the hook and the script.
  FossilDoubleInstall();
  EXPECT_TRUE(Call(kFossilStatus) & kFossilStatusCarrier);
  // Still 3, because the status call after the reinstall no longer reaches the hook.
  EXPECT_EQ(calls_seen, 3);
}

}  // namespace
