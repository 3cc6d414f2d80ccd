// Opening the caller's line: the calls made to the FOSSIL driver.
#include "doorkit/caller_line.h"

#include <gtest/gtest.h>

#include <vector>

#include "doorkit/door.h"
#include "doorkit/session.h"
#include "fossil/fossil_double.h"
#include "test_controls.h"

using namespace doorkit;

namespace {

// Equality covers just these four registers, so a difference in any other register goes unnoticed.
struct Call {
  uint8_t ah, al;
  uint16_t bx, dx;
  bool operator==(const Call&) const = default;
};

// Unary plus promotes the byte registers to int; without it they would print as characters.
void PrintTo(const Call& c, std::ostream* os) {
  *os << std::hex << "{ah " << +c.ah << " al " << +c.al << " bx " << c.bx << " dx " << c.dx << "}";
}

struct OpenCase {
  const char* name;
  bool driver;
  bool local;
  bool buffered;
  bool result;
  std::vector<Call> calls;
};

class FossilOpenCalls : public ::testing::TestWithParam<OpenCase> {};

TEST_P(FossilOpenCalls, ProbeThenInitialiseThePort) {
  const OpenCase& c = GetParam();
  HostUseAnonymousImage();
  FossilDoubleInstall();
  if (!c.driver) FossilDoubleRemoveDriver();
  // Session and Kit are globals that outlive a case, so both are reset before the case's own
  // switches are set.
  Session = SessionRecord{};
  Kit = SwitchRecord{};
  Session.CommPort = 2;
  Session.LocalMode = c.local;
  Kit.OutputBuffered = c.buffered;
  EXPECT_EQ(OpenCallerLine(), c.result);
  std::vector<Call> calls;
  for (size_t i = 0; i < FossilDoubleCallCount(); i++) {
    const FossilRegisters& r = FossilDoubleCall(i).regs;
    calls.push_back({r.ah, r.al, r.bx, r.dx});
  }
  EXPECT_EQ(calls, c.calls);
  FossilDoubleUninstall();
}

// Probes carry 0x00FF in dx where the calls below carry the port; 0x04 is tried only after 0x1C
// finds no driver.
const Call kProbe1C{0x1C, 0, 0, 0x00FF}, kProbe04{0x04, 0, 0, 0x00FF};
// The 2 in dx is the CommPort set in the test.
const Call kInit1C{0x1C, 0, 0, 2}, kInit04{0x04, 0, 0, 2}, kFlow{0x0F, 0x02, 0, 2};

// Buffered output drops the kFlow call, local mode makes no call, and without a driver kInit04 and
// kFlow still go out although the result is false.
INSTANTIATE_TEST_SUITE_P(
    Cases, FossilOpenCalls,
    ::testing::Values(
        OpenCase{"Driver", true, false, false, true, {kProbe1C, kInit1C, kFlow}},
        OpenCase{"DriverBuffered", true, false, true, true, {kProbe1C, kInit1C}},
        OpenCase{"NoDriver", false, false, false, false, {kProbe1C, kProbe04, kInit04, kFlow}},
        OpenCase{"Local", false, true, false, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
