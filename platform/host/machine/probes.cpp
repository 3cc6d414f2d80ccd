// What the probed services answer: a VGA in colour text mode under DOS 6.22
// with nothing else present, unless VOK_PROBE (or a test) says otherwise.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "clock.h"
#include "dos_process.h"
#include "interrupts.h"
#include "machine/host_probes.h"
#include "pc_services.h"
#include "test_controls.h"

namespace {

// Answers the interrupt calls by which a program finds out what it runs on. CallInterrupt chooses
// the service by vector, and the service reads the function from AX and writes its answer into the
// same registers. A function that is unknown, or whose product is absent, mostly leaves the
// registers as they came, and that is the caller's sign of "not there". What is present comes from
// one Probes record, filled on first use or by HostSetProbes; video mode, columns and cursor come
// from the image's BIOS data area.
enum class Adapter { kMono, kCga, kEga, kMcga, kVga };

struct Probes {
  Adapter adapter = Adapter::kVga;
  uint8_t dos_major = 6;
  uint8_t dos_minor = 22;
  // Tells a version asked for by name from the default 6.22, which the os2 setting may replace.
  bool dos_given = false;
  bool os2 = false;
  bool desqview = false;
  FarAddress desqview_buffer = {0, 0};
  bool netware = false;
  bool share = false;
};

bool g_loaded = false;
Probes g_probes;

constexpr uint8_t Low(uint16_t r) {
  return static_cast<uint8_t>(r);
}
constexpr uint8_t High(uint16_t r) {
  return static_cast<uint8_t>(r >> 8);
}
void SetLow(uint16_t& r, uint8_t v) {
  r = static_cast<uint16_t>((r & 0xFF00) | v);
}
void SetHigh(uint16_t& r, uint8_t v) {
  r = static_cast<uint16_t>((r & 0x00FF) | v << 8);
}

// Starts from the defaults and applies the comma-separated items from left to right, so of
// "cga,mono" the mono stays. Null, empty and unknown items change nothing.
Probes Parse(const char* settings) {
  Probes p;
  std::string all = settings ? settings : "";
  size_t from = 0;
  while (from <= all.size()) {
    size_t comma = all.find(',', from);
    if (comma == std::string::npos) comma = all.size();
    std::string item = all.substr(from, comma - from);
    from = comma + 1;
    unsigned a, b;
    char extra;
    if (item == "mono") {
      p.adapter = Adapter::kMono;
    } else if (item == "cga") {
      p.adapter = Adapter::kCga;
    } else if (item == "ega") {
      p.adapter = Adapter::kEga;
    } else if (item == "mcga") {
      p.adapter = Adapter::kMcga;
    } else if (item == "vga") {
      // The extra %c catches trailing text: "dos=5.0" converts two fields and is taken, "dos=5.0x"
      // converts three and is ignored, as is "dos=5" with one.
      p.adapter = Adapter::kVga;
    } else if (sscanf(item.c_str(), "dos=%u.%u%c", &a, &b, &extra) == 2 && a < 256 && b < 256) {
      p.dos_major = static_cast<uint8_t>(a);
      p.dos_minor = static_cast<uint8_t>(b);
      p.dos_given = true;
    } else if (item == "os2") {
      p.os2 = true;
    } else if (sscanf(item.c_str(), "desqview=%x:%x%c", &a, &b, &extra) == 2 && a < 0x10000 &&
               b < 0x10000) {
      p.desqview = true;
      p.desqview_buffer = {static_cast<uint16_t>(a), static_cast<uint16_t>(b)};
    } else if (item == "netware") {
      p.netware = true;
    } else if (item == "share") {
      p.share = true;
    }
  }
  // An OS/2 2.x DOS session reports version 20.10 unless told its own.
  if (p.os2 && !p.dos_given) {
    // Decided after the loop, so "os2,dos=5.0" and "dos=5.0,os2" both report 5.0.
    p.dos_major = kOs2DosMajor;
    p.dos_minor = 10;
  }
  return p;
}

// The first call reads the environment and allocates strings, which a signal handler must not do;
// HostWatchImage therefore asks for a probe before it installs its own.
const Probes& Current() {
  if (!g_loaded) {
    g_probes = Parse(getenv("VOK_PROBE"));
    g_loaded = true;
  }
  return g_probes;
}

void VideoBios(CpuRegisters& r) {
  const Probes& p = Current();
  bool vga = p.adapter == Adapter::kVga;
  bool mcga = p.adapter == Adapter::kMcga;
  bool ega = p.adapter == Adapter::kEga;
  uint8_t ah = High(r.ax);
  if (ah == High(kVideoGetMode)) {
    SetLow(r.ax, PeekByte(kBiosDataSegment, kBiosVideoMode));
    SetHigh(r.ax, Low(PeekWord(kBiosDataSegment, kBiosVideoColumns)));
    SetHigh(r.bx, 0);                                                        // active page
  } else if (ah == High(kVideoSetCursor) || ah == High(kVideoReadCursor)) {  // page BH
    // Keeps the page within the eight cursor words of the BIOS data area: page 9 uses the word of
    // page 1, two bytes after the first.
    uint8_t page = High(r.bx) & 7;
    uint16_t at = static_cast<uint16_t>(kBiosCursorPage0 + page * 2);
    if (ah == High(kVideoSetCursor)) {
      PokeWord(kBiosDataSegment, at, r.dx);  // DL column, DH row
    } else {
      r.dx = PeekWord(kBiosDataSegment, at);
      r.cx = PeekWord(kBiosDataSegment, kBiosCursorShape);
    }
  } else if (r.ax == kVideoStateSize) {  // VGA only
    if (vga) {
      SetLow(r.ax, kVideoStateSupported);
      // Twelve blocks make 768 bytes, whatever states the caller asked for in CX.
      r.bx = 0x000C;  // 64-byte blocks of the buffer
    }
  } else if (ah == High(kVideoAlternate) && Low(r.bx) == kVideoAlternateAddressing) {
    if (vga || mcga) SetLow(r.ax, kVideoAlternateSupported);
  } else if (ah == High(kVideoAlternate) && Low(r.bx) == kVideoAlternateEgaInformation) {
    if (vga || ega) {
      // Taken from the mode now in the image, not from the adapter, so the answer follows a change
      // of mode.
      bool mono = PeekByte(kBiosDataSegment, kBiosVideoMode) == kVideoModeMonoText;
      r.bx = mono ? 0x0103 : 0x0003;  // BH colour/mono, BL 256 KiB
      r.cx = 0x0009;                  // no feature bits, switches of a colour display
    }
  } else if (ah == High(kDesqviewVideoBuffer)) {
    if (p.desqview) {
      // Without DESQview ES:DI stays as passed, and the caller goes on with the buffer address it
      // put there.
      r.es = p.desqview_buffer.segment;
      r.di = p.desqview_buffer.offset;
    }
  }
}

void Dos(CpuRegisters& r) {
  const Probes& p = Current();
  uint8_t ah = High(r.ax);
  if (ah == High(kDosGetVersion)) {
    // Major goes in AL and minor in AH: 6.22 gives 1606h.
    r.ax = static_cast<uint16_t>(p.dos_major | p.dos_minor << 8);
    r.bx = 0;
    r.cx = 0;
  } else if (ah == High(kDosGetDate)) {
    DosDate d = GetDate();
    r.cx = d.year;
    r.dx = static_cast<uint16_t>(d.month << 8 | d.day);
    SetLow(r.ax, d.day_of_week);
  } else if (ah == High(kDosGetTime)) {
    DosTime t = GetTime();
    r.cx = static_cast<uint16_t>(t.hour << 8 | t.minute);
    r.dx = static_cast<uint16_t>(t.second << 8 | t.hundredths);
  } else if (ah == High(kDosSetDate)) {  // DESQview takes the impossible date
    // Only this exact pair in CX and DX is the DESQview check; with DESQview on, other dates are
    // still refused.
    if (p.desqview && r.ax == kDosSetDate && r.cx == kDesqviewCheckCx && r.dx == kDesqviewCheckDx) {
      r.ax = 0x022A;  // version 2.42
      r.bx = r.ax;
    } else {
      SetLow(r.ax, kDosDateRefused);  // the host's date is not the program's to set
    }
  } else if (ah == High(kNetwareConnection)) {  // plain DOS answers 0
    SetLow(r.ax, p.netware ? 1 : 0);
    if (p.netware) r.cx = 0x3130;         // station "01"
  } else if (r.ax == kDosSharingRetry) {  // accepted
    r.carry = false;
  }
}

void Multiplex(CpuRegisters& r) {
  if (r.ax == kShareCheck) {
    // Without SHARE, AL keeps the low byte of the request.
    if (Current().share) SetLow(r.ax, kShareInstalled);
  } else if (r.ax == kReleaseTimeSlice) {
    SetLow(r.ax, 0);  // released; the idle wait does the sleeping
  }
}

}  // namespace

void HostSetProbes(const char* settings) {
  // Replaces the whole record, so nothing of earlier settings remains; null gives the defaults,
  // not VOK_PROBE.
  g_probes = Parse(settings);
  g_loaded = true;
}

bool HostProbeMonochrome() {
  return Current().adapter == Adapter::kMono;
}

DosVersion GetDosVersion() {
  // Reads the same record as the DOS version call, so both ways of asking agree.
  return DosVersion{Current().dos_major, Current().dos_minor};
}

void CallInterrupt(uint8_t vector, CpuRegisters& regs) {
  switch (vector) {
    case kVideoBiosInterrupt:
      VideoBios(regs);
      break;
    case kDosInterrupt:
      Dos(regs);
      break;
    case kMultiplexInterrupt:
      Multiplex(regs);
      break;
    default:  // 15h DESQview pause and the rest: nothing to do
      break;
  }
}
