// The display and operating-environment probes, and the default idle
// procedure that gives time slices to a multitasker.
#include "doorkit/environment.h"

#include "doorkit/debug_log.h"
#include "dos_process.h"
#include "idle.h"
#include "interrupts.h"
#include "pc_services.h"

namespace doorkit {

// Colour text memory until InitVideo looks, so that nothing written before
// it can land in low memory.
EnvironmentRecord Environment = {{kColorTextSegment, 0}, false, false, false};

namespace {

constexpr char kSmallSquare = static_cast<char>(254);

// BIOS and DOS put the answers tested here in AL, so AH has to be dropped before a comparison.
uint8_t Low(uint16_t word) {
  return static_cast<uint8_t>(word);
}

// Registers the caller does not set go in as zero, so nothing left from an earlier call reaches
// the next one.
CpuRegisters Registers(uint16_t ax) {
  CpuRegisters regs{};
  regs.ax = ax;
  return regs;
}

String Hex4(uint16_t value) {
  String r;
  // Highest digit first, with leading zeros kept: 0xB800 gives B, 8, 0, 0 at shifts 12, 8, 4 and
  // 0.
  for (int shift = 12; shift >= 0; shift -= 4) r += "0123456789ABCDEF"[(value >> shift) & 0xF];
  return r;
}

}  // namespace

uint8_t ReadVideoMode() {
  WriteDebug("Get_Video_Mode Begin");
  CpuRegisters regs = Registers(kVideoGetMode);
  CallInterrupt(kVideoBiosInterrupt, regs);
  uint8_t mode = Low(regs.ax);
  WriteDebug("Get_Video_Mode End - " + DecimalText(mode));
  return mode;
}

// Asks for the newest adapter first and stops at the first that answers; false means that none of
// the three calls was recognised.
bool EGAVGASystem() {
  WriteDebug("EGAVGASystem Begin");
  CpuRegisters regs = Registers(kVideoStateSize);
  regs.cx = kVideoStateAll;
  CallInterrupt(kVideoBiosInterrupt, regs);
  if (Low(regs.ax) == kVideoStateSupported) {
    WriteDebug("VGA Detected");
    return true;
  }
  regs = Registers(kVideoAlternate);
  regs.bx = kVideoAlternateAddressing;
  CallInterrupt(kVideoBiosInterrupt, regs);
  if (Low(regs.ax) == kVideoAlternateSupported) {
    WriteDebug("MCGA Detected");
    return true;
  }
  regs = Registers(kVideoAlternate);
  regs.bx = kVideoAlternateEgaInformation;
  // CX goes in holding the "absent" value. A BIOS that does not know the call leaves it untouched,
  // so only a changed CX counts as an EGA.
  regs.cx = kVideoEgaAbsent;
  CallInterrupt(kVideoBiosInterrupt, regs);
  bool ega = regs.cx != kVideoEgaAbsent;
  if (ega) WriteDebug("EGA Detected");
  WriteDebug("EGAVGASystem End");
  return ega;
}

void InitVideo() {
  WriteDebug("InitVideo Begin");
  if (ReadVideoMode() == kVideoModeMonoText) {
    Environment.VideoBuffer = FarAddress{kMonoTextSegment, 0};
    Environment.CgaSnow = false;
    WriteDebug("MonoChrome Video Detected");
  } else {
    Environment.VideoBuffer = FarAddress{kColorTextSegment, 0};
    Environment.CgaSnow = !EGAVGASystem();
    WriteDebug("Color Video Detected");
  }
  WriteDebug("InitVideo End");
}

// Has to follow InitVideo: the buffer address chosen there is offered to DESQview and may be
// replaced. Running InitVideo again afterwards would put the plain segment back.
void DetectEnvironment() {
  DosVersion dos = GetDosVersion();
  if (dos.major == kOs2DosMajor) {
    Environment.DesqviewPresent = false;  // not looked for in an OS/2 DOS session
    // The major number carries a factor of ten: major 20 with minor 30 is logged as 2.30.
    WriteDebug("Detected OS/2 " + DecimalText(dos.major / 10) + "." + DecimalText(dos.minor) +
               " Dos Session");
  } else {
    WriteDebug("Detected DOS V" + DecimalText(dos.major) + "." + DecimalText(dos.minor));
    WriteDebug("Checking For DesqView");
    // The check is a set-date call whose CX and DX form no valid date. Plain DOS refuses it; any
    // other answer in AL counts as DESQview.
    CpuRegisters regs = Registers(kDosSetDate);
    regs.cx = kDesqviewCheckCx;
    regs.dx = kDesqviewCheckDx;
    CallInterrupt(kDosInterrupt, regs);
    Environment.DesqviewPresent = Low(regs.ax) != kDosDateRefused;
    if (Environment.DesqviewPresent) {
      String announce;
      announce += kSmallSquare;
      WriteDebug(announce + " Using DesqView video address ");
      regs = Registers(kDesqviewVideoBuffer);
      // ES:DI carries the current buffer address in and the one to write to out.
      regs.es = Environment.VideoBuffer.segment;
      regs.di = Environment.VideoBuffer.offset;
      CallInterrupt(kVideoBiosInterrupt, regs);
      Environment.VideoBuffer = FarAddress{regs.es, regs.di};
      WriteDebug("Using DesqView video address " + Hex4(regs.es) + ":" + Hex4(regs.di));
    }
  }
  CpuRegisters regs = Registers(kNetwareConnection);
  CallInterrupt(kDosInterrupt, regs);
  // Asked on both branches, since StartSession accepts this flag in place of a loaded SHARE.
  Environment.NetwareShell = Low(regs.ax) != 0;
}

void ReleaseTimeSlice() {
  if (Environment.DesqviewPresent) {
    CpuRegisters regs = Registers(kDesqviewPause);
    CallInterrupt(kSystemServicesInterrupt, regs);
  } else if (GetDosVersion().major > 4) {
    CpuRegisters regs = Registers(kReleaseTimeSlice);
    CallInterrupt(kMultiplexInterrupt, regs);
  }
  IdleWait();  // the host's multitasker is the operating system itself
}

void ResetEnvironment() {
  Environment = EnvironmentRecord{{kColorTextSegment, 0}, false, false, false};
}

}  // namespace doorkit
