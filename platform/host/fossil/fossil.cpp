// Interrupt 14h on the host: the driver is chosen by FOSSIL at first use
// and serves its one line under every port number.
#include "fossil.h"

#include <stdlib.h>
#include <string.h>

#include <string>

#include "fossil/fossil_driver.h"
#include "fossil/utf8_line.h"
#include "host_tools.h"
#include "machine/host_stderr_lines.h"

namespace {

// Routes each Interrupt 14h call either to an installed override or to the one line picked from
// FOSSIL. The pick is made once and kept in `choice`, failure included, so a bad setting is
// reported once and later calls just return 0. The functions in `line` may be called only when
// `choice` is kLine, and `open` runs before any of the others.
enum class Choice { kNotYet, kNone, kLine };

Choice choice = Choice::kNotYet;
FossilLine line;
bool opened = false;
uint16_t (*override_call)(const FossilRegisters&) = nullptr;

// Parses the number of "fd:N" / "telnet:N"; -1 when it is not one.
int DescriptorNumber(const char* text) {
  // Turns away empty text, which would skip the loop and pass as descriptor 0.
  if (*text < '0' || *text > '9') return -1;
  long n = 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return -1;
    n = n * 10 + (*text - '0');
    // Checked after every digit, so `n` never passes 10000009 and cannot overflow, however long
    // the text is.
    if (n > 1000000) return -1;
  }
  return static_cast<int>(n);
}

// The line FOSSIL names; false with `why` set when there is none.
bool ChooseLine(const char* setting, std::string* why) {
  if (strcmp(setting, "stdio") == 0) {
    if (FossilStdioLine(&line)) return true;
    *why = "standard input or output is not open";
    return false;
  }
  const char* number = nullptr;
  if (strncmp(setting, "fd:", 3) == 0) number = setting + 3;
  if (strncmp(setting, "telnet:", 7) == 0) number = setting + 7;
  if (number) {
    int fd = DescriptorNumber(number);
    if (fd < 0) {
      *why = "not a descriptor number";
      return false;
    }
    // `number` still equals `setting + 3` only for "fd:"; the "telnet:" prefix moved it to
    // `setting + 7`.
    if (number == setting + 3 ? FossilFdLine(fd, &line) : FossilTelnetLine(fd, &line)) return true;
    *why = "descriptor " + std::to_string(fd) + " is not open";
    return false;
  }
  // A bare "serial:" falls through to the "not a kind of line" answer.
  if (strncmp(setting, "serial:", 7) == 0 && setting[7] != 0) {
    if (FossilSerialLine(setting + 7, &line)) return true;
    *why = std::string("cannot open ") + (setting + 7) + " as a serial line";
    return false;
  }
  if (strncmp(setting, "connect:", 8) == 0) return FossilConnectLine(setting + 8, &line, why);
  *why = "not a kind of line (stdio, fd:N, telnet:N, serial:PATH, connect:HOST:PORT)";
  return false;
}

void Choose() {
  if (choice != Choice::kNotYet) return;
  const char* setting = getenv("FOSSIL");
  std::string why;
  if (!setting || !*setting) {
    choice = Choice::kNone;
    HostReportLine("FOSSIL is not set: no caller's line");
  } else if (ChooseLine(setting, &why)) {
    choice = Choice::kLine;
    FossilApplyCharset(&line);
  } else {
    choice = Choice::kNone;
    HostReportLine(("FOSSIL=" + std::string(setting) + ": " + why).c_str());
  }
}

void OpenOnce() {
  if (opened) return;
  opened = true;
  line.open(line.context);
}

}  // namespace

// Clearing both flags makes the next call without an override read FOSSIL afresh and open the line
// again.
void FossilUseOverride(uint16_t (*call)(const FossilRegisters& regs)) {
  override_call = call;
  choice = Choice::kNotYet;
  opened = false;
}

uint16_t FossilCall(const FossilRegisters& regs) {
  HostCheckTermination();
  // Comes before Choose, so FOSSIL is not read while an override is installed.
  if (override_call) return override_call(regs);
  Choose();
  bool initialise = regs.ah == kFossilInitialise || regs.ah == kFossilInitialiseExtended;
  if (choice != Choice::kLine) return 0;
  // The probe is answered before OpenOnce, so asking for a driver leaves the line unopened.
  if (initialise && regs.dx == kFossilProbePort) return kFossilSignature;
  // Any other function opens the line, even when the program never initialised it.
  OpenOnce();
  switch (regs.ah) {
    case kFossilInitialise:
    case kFossilInitialiseExtended:
      return kFossilSignature;
    case kFossilStatus:
      return line.status(line.context);
    case kFossilReceiveWait:
      return line.receive(line.context);
    case kFossilTransmitNoWait: {
      uint8_t byte = regs.al;
      return line.write_block(line.context, &byte, 1) == 1 ? 1 : 0;
    }
    case kFossilWriteBlock:
      // An empty or null block never reaches the driver; the answer is 0 bytes taken.
      if (regs.cx == 0 || !regs.block) return 0;
      return line.write_block(line.context, regs.block, regs.cx);
    case kFossilFlowControl:
      line.flow_control(line.context, regs.al);
      return 0;
    default:
      return 0;
  }
}
