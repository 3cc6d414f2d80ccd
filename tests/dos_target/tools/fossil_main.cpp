// FOSSIL: a resident FOSSIL driver for COM1 over the 8250 UART at 3F8h,
// received bytes taken on IRQ 4 into a ring buffer, transmits polled.
// Functions: 01h transmit with wait, 02h receive with wait, 03h status,
// 04h/1Ch initialise (1954h; port FFh answers without touching the UART),
// 08h flush output, 0Ah purge input, 0Bh transmit without wait, 0Ch peek,
// 0Fh flow control, 19h write block, 18h read block. Carrier is DCD or,
// as a null-modem cable wires it, DSR.
#include "dos_core.h"
#include "interrupts.h"
#include "runtime.h"
#include "tool_io.h"

extern "C" {
DosRegisters FossilRegs;
void Int14Entry();
void Irq4Entry();
void FossilService();
void SerialInterrupt();
}

namespace {

constexpr uint16_t kUart = 0x3F8;
constexpr uint16_t kData = kUart + 0;
constexpr uint16_t kInterruptEnable = kUart + 1;
constexpr uint16_t kFifoControl = kUart + 2;
constexpr uint16_t kLineControl = kUart + 3;
constexpr uint16_t kModemControl = kUart + 4;
constexpr uint16_t kLineStatus = kUart + 5;
constexpr uint16_t kModemStatus = kUart + 6;
constexpr uint8_t kLineDataReady = 0x01;
constexpr uint8_t kLineTransmitEmpty = 0x20;
constexpr uint8_t kLineShifterEmpty = 0x40;
constexpr uint8_t kModemDataSetReady = 0x20;
constexpr uint8_t kModemCarrier = 0x80;
constexpr uint16_t kPicCommand = 0x20;
constexpr uint16_t kPicMask = 0x21;
constexpr uint8_t kIrq4Bit = 0x10;
constexpr uint8_t kIrq4Vector = 0x0C;
constexpr uint16_t kMultiplexMark = 0x1954;
// Polls of the line status before a transmit gives up (a stuck UART).
constexpr uint32_t kTransmitPolls = 200000;

uint8_t g_ring[1024];
volatile uint16_t g_head = 0;  // next byte to hand out
volatile uint16_t g_tail = 0;  // next free place
bool g_initialised = false;

void Out(uint16_t port, uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

bool Waiting() {
  return g_head != g_tail;
}

uint8_t Take() {
  uint8_t b = g_ring[g_head];
  g_head = static_cast<uint16_t>((g_head + 1) % sizeof g_ring);
  return b;
}

bool SendNow(uint8_t b) {
  if (!(ReadPort(kLineStatus) & kLineTransmitEmpty)) return false;
  Out(kData, b);
  return true;
}

bool SendWaiting(uint8_t b) {
  for (uint32_t i = 0; i < kTransmitPolls; ++i)
    if (SendNow(b)) return true;
  return false;
}

uint16_t Status() {
  uint8_t line = ReadPort(kLineStatus) & (kLineTransmitEmpty | kLineShifterEmpty);
  if (Waiting()) line |= kLineDataReady;
  // A null-modem line wires the other side's DTR to both DSR and DCD;
  // DOSBox's emulated one raises DSR alone while the caller is connected.
  uint8_t modem = ReadPort(kModemStatus);
  if (modem & kModemDataSetReady) modem |= kModemCarrier;
  return static_cast<uint16_t>(line << 8 | modem | 0x08);
}

void Initialise() {
  if (!g_initialised) {
    DisableInterrupts();
    Out(kLineControl, 0x80);  // divisor 1: 115200 bit/s
    Out(kData, 1);
    Out(kInterruptEnable, 0);
    Out(kLineControl, 0x03);  // 8 data bits, no parity, 1 stop bit
    Out(kFifoControl, 0x00);
    Out(kModemControl, 0x0B);  // DTR, RTS, OUT2 (lets the IRQ through)
    while (ReadPort(kLineStatus) & kLineDataReady) ReadPort(kData);
    Out(kInterruptEnable, 0x01);  // received data
    Out(kPicMask, ReadPort(kPicMask) & ~kIrq4Bit);
    g_initialised = true;
    EnableInterrupts();
  }
}

}  // namespace

void SerialInterrupt() {
  while (ReadPort(kLineStatus) & kLineDataReady) {
    uint8_t b = ReadPort(kData);
    uint16_t next = static_cast<uint16_t>((g_tail + 1) % sizeof g_ring);
    if (next != g_head) {
      g_ring[g_tail] = b;
      g_tail = next;
    }
  }
  Out(kPicCommand, 0x20);
}

void FossilService() {
  DosRegisters& r = FossilRegs;
  uint8_t function = static_cast<uint8_t>(r.ax >> 8);
  if (function == 0x04 || function == 0x1C) {
    if (r.dx != 0x00FF) {
      if (r.dx != 0) {
        r.ax = 0;
        return;
      }
      Initialise();
    }
    r.ax = kMultiplexMark;
    r.bx = 0x051B;  // revision 5, highest function 1Bh
    return;
  }
  if (r.dx != 0) {
    r.ax = 0;
    return;
  }
  switch (function) {
    case 0x01:
      SendWaiting(static_cast<uint8_t>(r.ax));
      r.ax = Status();
      return;
    case 0x02:
      while (!Waiting()) {
        EnableInterrupts();
        asm volatile("hlt");
        DisableInterrupts();
      }
      r.ax = Take();
      return;
    case 0x03:
      r.ax = Status();
      return;
    case 0x08:
      for (uint32_t i = 0; i < kTransmitPolls && !(ReadPort(kLineStatus) & kLineShifterEmpty);
           ++i) {
      }
      r.ax = 0;
      return;
    case 0x0A:
      g_head = g_tail;
      r.ax = 0;
      return;
    case 0x0B:
      r.ax = SendNow(static_cast<uint8_t>(r.ax)) ? 1 : 0;
      return;
    case 0x0C:
      r.ax = Waiting() ? g_ring[g_head] : 0xFFFF;
      return;
    case 0x0F:
      r.ax = 0;  // the emulated line needs no flow control
      return;
    case 0x18: {  // read block: CX bytes at ES:DI, no wait
      uint16_t n = 0;
      while (n < r.cx && Waiting()) {
        uint8_t b = Take();
        asm volatile("movw %w0, %%fs\n\tmovb %b1, %%fs:(%2)"
                     :
                     : "r"(r.es), "q"(b), "r"(static_cast<uint32_t>(r.di + n))
                     : "memory");
        ++n;
      }
      r.ax = n;
      return;
    }
    case 0x19: {  // write block: CX bytes from ES:DI
      uint16_t n = 0;
      while (n < r.cx) {
        uint8_t b;
        asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %b0"
                     : "=q"(b)
                     : "r"(r.es), "r"(static_cast<uint32_t>(r.di + n))
                     : "memory");
        if (!SendWaiting(b)) break;
        ++n;
      }
      r.ax = n;
      return;
    }
    default:
      r.ax = 0;
  }
}

void ProgramMain() {
  SetCodeVector(kIrq4Vector, Irq4Entry);
  SetCodeVector(kFossilInterrupt, Int14Entry);
  WriteOut("UART FOSSIL for COM1 resident\r\n");
  TerminateAndStayResident(0);
}
