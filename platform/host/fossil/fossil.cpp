// Interrupt 14h on the host: the driver is chosen by FOSSIL at first use
// and serves its one line under every port number.
#include "fossil.h"

#include <stdlib.h>
#include <string.h>

#include "fossil/fossil_driver.h"
#include "fossil/utf8_line.h"
#include "host_links.h"

namespace {

enum class Choice { kNotYet, kNone, kLine };

Choice choice = Choice::kNotYet;
FossilLine line;
bool opened = false;
uint16_t (*override_call)(const FossilRegisters&) = nullptr;

// Parses the number of "fd:N" / "telnet:N"; -1 when it is not one.
int DescriptorNumber(const char* text) {
  if (*text < '0' || *text > '9') return -1;
  long n = 0;
  for (; *text; ++text) {
    if (*text < '0' || *text > '9') return -1;
    n = n * 10 + (*text - '0');
    if (n > 1000000) return -1;
  }
  return static_cast<int>(n);
}

bool ChooseLine(const char* setting) {
  if (strcmp(setting, "stdio") == 0) return FossilStdioLine(&line);
  if (strncmp(setting, "fd:", 3) == 0) {
    int fd = DescriptorNumber(setting + 3);
    return fd >= 0 && FossilFdLine(fd, &line);
  }
  if (strncmp(setting, "telnet:", 7) == 0) {
    int fd = DescriptorNumber(setting + 7);
    return fd >= 0 && FossilTelnetLine(fd, &line);
  }
  if (strncmp(setting, "serial:", 7) == 0 && setting[7] != 0) {
    return FossilSerialLine(setting + 7, &line);
  }
  return false;  // unknown kinds of line: no driver
}

void Choose() {
  if (choice != Choice::kNotYet) return;
  const char* setting = getenv("FOSSIL");
  choice = (setting && *setting && ChooseLine(setting)) ? Choice::kLine : Choice::kNone;
  if (choice == Choice::kLine) FossilApplyCharset(&line, setting);
}

void OpenOnce() {
  if (opened) return;
  opened = true;
  line.open();
}

}  // namespace

void FossilUseOverride(uint16_t (*call)(const FossilRegisters& regs)) {
  override_call = call;
  choice = Choice::kNotYet;
  opened = false;
}

uint16_t FossilCall(const FossilRegisters& regs) {
  HostCheckTermination();
  if (override_call) return override_call(regs);
  Choose();
  bool initialise = regs.ah == kFossilInitialise || regs.ah == kFossilInitialiseExtended;
  if (choice != Choice::kLine) return 0;
  if (initialise && regs.dx == kFossilProbePort) return kFossilSignature;
  OpenOnce();
  switch (regs.ah) {
    case kFossilInitialise:
    case kFossilInitialiseExtended:
      return kFossilSignature;
    case kFossilStatus:
      return line.status();
    case kFossilReceiveWait:
      return line.receive();
    case kFossilTransmitNoWait:
      return line.transmit(regs.al) ? 1 : 0;
    case kFossilWriteBlock:
      if (regs.cx == 0 || !regs.block) return 0;
      return line.write_block(regs.block, regs.cx);
    case kFossilFlowControl:
      line.flow_control(regs.al);
      return 0;
    default:
      return 0;
  }
}
