// SERVICES: exercises the DOS platform's services and prints what they
// answered, one "name: value" line each, for the host to compare with
// what DOS must answer. "SERVICES /EXIT" ends through the exit chain with
// an exit procedure that changes the code; "SERVICES /RUNERROR" ends with
// run-time error 103; "SERVICES /SQUEEZE" starts VOK.COM in too little
// memory.
#include "console.h"
#include "dos_core.h"
#include "dos_dirs.h"
#include "dos_files.h"
#include "dos_process.h"
#include "heap.h"
#include "machine.h"
#include "runtime.h"
#include "tool_io.h"

namespace {

void Line(const char* name, const String& value) {
  WriteOut(name);
  WriteOut(": ");
  WriteOut(value.CStr());
  WriteOut("\r\n");
}
void Number(const char* name, int32_t value) {
  Line(name, DecimalText(value));
}

ExitProcedure g_previous;
void SecondExit() {
  ExitProc = g_previous;
  WriteOut("second exit procedure\r\n");
  Halt(static_cast<uint8_t>(ExitCode + 1));
}
void FirstExit() {
  String line = "first exit procedure, code " + DecimalText(ExitCode) + "\r\n";
  WriteOut(line.CStr());
}

void Parameters() {
  String all = DecimalText(ParamCount());
  for (uint16_t i = 1; i <= ParamCount() + 1; ++i) all += " [" + ParamStr(i) + "]";
  Line("parameters", all);
  Line("program", ProgramPath());
}

void Environment() {
  String value;
  bool found = GetEnvironmentVariable("voktest", &value);
  Line("VokTest", found ? value : String("(not set)"));
  found = GetEnvironmentVariable("VOKTES", &value);
  Line("VOKTES", found ? value : String("(not set)"));
  DosVersion v = GetDosVersion();
  Line("dos", DecimalText(v.major) + "." + DecimalText(v.minor));
}

void Files() {
  FileHandle h;
  uint16_t done = 0;
  uint32_t at = 0;
  Number("create", DosCreate("T.DAT", 0, &h));
  DosWrite(h, "0123456789", 10, &done);
  Number("written", done);
  Number("commit", DosCommit(h));
  DosSeek(h, 3, kSeekFromStart, &at);
  char buf[8] = {};
  DosRead(h, buf, 4, &done);
  Line("read at 3", buf);
  DosSeek(h, -2, kSeekFromEnd, &at);
  Number("from end", static_cast<int32_t>(at));
  Number("close", DosClose(h));
  Number("close again", DosClose(h));
  Number("open kit mode", DosOpen("t.dat", kOpenKitMode, &h));
  DosSeek(h, 0, kSeekFromEnd, &at);
  Number("size", static_cast<int32_t>(at));
  DosClose(h);
  uint8_t attributes = 0;
  DosGetAttributes("T.DAT", &attributes);
  Number("attributes", attributes);
  // DOSBox keeps no attributes on a mounted host folder: read-only is left
  // to the host build's tests.
  Number("delete", DosDelete("T.DAT"));
  Number("delete again", DosDelete("T.DAT"));
  Number("open missing", DosOpen("T.DAT", kOpenRead, &h));
  Number("open in missing dir", DosOpen("NODIR\\T.DAT", kOpenRead, &h));
  DosSetSharingRetry(3, 1);
}

// The names found, in alphabetical order (DOS hands them out in the
// directory's order), and the status that ended the search.
String Search(const char* pattern, uint8_t attributes) {
  constexpr int kMax = 16;
  String names[kMax];
  int count = 0;
  SearchRecord r;
  uint16_t status = DosFindFirst(pattern, attributes, &r);
  while (status == kDosOk) {
    if (count < kMax) {
      String name(r.name);
      int at = count++;
      while (at > 0 && MemCompare(names[at - 1].chars, name.chars, 14) > 0) {
        names[at] = names[at - 1];
        --at;
      }
      names[at] = name;
    }
    status = DosFindNext(&r);
  }
  String all;
  for (int i = 0; i < count; ++i) all += names[i] + " ";
  return all + "(" + DecimalText(status) + ")";
}

void Directories() {
  FileHandle h;
  DosCreate("A1.TXT", 0, &h);
  DosClose(h);
  DosCreate("A2.TXT", 0, &h);
  DosClose(h);
  Line("search *.TXT", Search("*.TXT", 0));
  Line("search S*.*", Search("S*.*", 0));
  Line("search S*.* directories", Search("S*.*", kAttrDirectory));
  Line("search Z*.*", Search("Z*.*", 0));
  Line("search NONE.TXT", Search("NONE.TXT", 0));
  Line("search NODIR\\*.*", Search("NODIR\\*.*", 0));
  // Two searches at once: each keeps its own state.
  SearchRecord outer, inner;
  int outer_count = 0, inner_count = 0;
  uint16_t s = DosFindFirst("A?.TXT", 0, &outer);
  while (s == kDosOk && outer_count < 10) {
    ++outer_count;
    uint16_t t = DosFindFirst("A?.TXT", 0, &inner);
    while (t == kDosOk && inner_count < 100) {
      ++inner_count;
      t = DosFindNext(&inner);
    }
    s = DosFindNext(&outer);
  }
  Line("nested", DecimalText(outer_count) + " outer, " + DecimalText(inner_count) + " inner");
  char path[80];
  DosGetCurrentDir(0, path, sizeof path);
  Line("current", path);
  Number("chdir missing", DosChangeDir("NODIR"));
  Number("chdir SUB", DosChangeDir("SUB"));
  DosGetCurrentDir(0, path, sizeof path);
  Line("current", path);
  DosChangeDir("\\");
  Number("drive", DosGetCurrentDrive());
  Number("drive Q:", DosChangeDir("Q:"));
  // A path on another drive that cannot be entered leaves the drive as it
  // was; one that can selects that drive too.
  Number("chdir D:\\NODIR", DosChangeDir("D:\\NODIR"));
  Number("drive", DosGetCurrentDrive());
  Number("chdir D:\\", DosChangeDir("D:\\"));
  Number("drive", DosGetCurrentDrive());
  DosChangeDir("C:\\SUB");
  // A directory too long for the buffer is refused, never cut.
  Number("current in 7 bytes", DosGetCurrentDir(0, path, 7));
  Number("current in 6 bytes", DosGetCurrentDir(0, path, 6));
  DosChangeDir("\\");
}

// A word at offset FFFFh of a block of memory: its high byte is the next
// byte of the machine, at the following segment's offset 0.
void WordAcrossSegments() {
  DosRegisters r = DosRegistersForUs();
  r.ax = 0x4800;
  r.bx = 0x1001;
  if (DosCall(r)) {
    WriteOut("no memory to take\r\n");
    return;
  }
  uint16_t block = r.ax, next = static_cast<uint16_t>(block + 0x1000);
  PokeByte(next, 0x0000, 0);
  PokeByte(next, 0x000F, 0);
  PokeWord(block, 0xFFFF, 0x1234);
  Line("word at FFFF",
       DecimalText(PeekByte(block, 0xFFFF)) + " " + DecimalText(PeekByte(next, 0x0000)) + " " +
           DecimalText(PeekByte(next, 0x000F)) + " read " + DecimalText(PeekWord(block, 0xFFFF)));
  r = DosRegistersForUs();
  r.ax = 0x4900;
  r.es = block;
  DosCall(r);
}

void Heap() {
  Number("heap", static_cast<int32_t>(HeapLargestFree()));
  void* a = HeapTake(4000);
  void* b = HeapTake(6000);
  Number("after 4000 and 6000", static_cast<int32_t>(HeapLargestFree()));
  Line("one more byte", HeapTake(1) == nullptr ? String("refused") : String("given"));
  HeapRelease(a, 4000);
  Number("4000 back", static_cast<int32_t>(HeapLargestFree()));
  HeapRelease(b, 6000);
  Number("all back", static_cast<int32_t>(HeapLargestFree()));
  Line("too large", HeapTake(10001) == nullptr ? String("refused") : String("given"));
}

void Exec() {
  uint8_t code = 0;
  uint16_t status = DosExec("C:\\SCREEN.COM", "", &code);
  Line("exec SCREEN", DecimalText(status) + " code " + DecimalText(code));
  status = DosExec("C:\\MISSING.COM", "", &code);
  Line("exec missing", DecimalText(status));
  String comspec;
  GetEnvironmentVariable("COMSPEC", &comspec);
  status = DosExec(comspec.CStr(), "/C ECHO child>CHILD.TXT", &code);
  Line("exec COMSPEC", DecimalText(status));
}

// VOK.COM started where its file fits but not its data and stack: all
// memory but 64 KiB is taken first.
void TooLittleMemory() {
  DosRegisters r = DosRegistersForUs();
  r.ax = 0x4800;
  r.bx = 0xFFFF;
  DosCall(r);
  r.ax = 0x4800;
  r.bx = static_cast<uint16_t>(r.bx - 0x1000);
  if (DosCall(r)) {
    WriteOut("no memory to take\r\n");
    return;
  }
  uint16_t taken = r.ax;
  uint8_t code = 0;
  uint16_t status = DosExec("C:\\VOK.COM", "/L SAMPLE /!", &code);
  r = DosRegistersForUs();
  r.ax = 0x4900;
  r.es = taken;
  DosCall(r);
  Line("exec VOK", DecimalText(status) + " code " + DecimalText(code));
}

// Pauses keep their length in timer ticks (18.2 a second): a long one, and
// short ones that whole-tick waiting would stretch to a tick each.
void Pauses() {
  auto ticks_of = [](uint16_t ms, int times) {
    uint16_t start = PeekWord(kBiosDataSegment, kBiosTimerTicks);
    for (int i = 0; i < times; ++i) ConsoleDelay(ms);
    return static_cast<uint16_t>(PeekWord(kBiosDataSegment, kBiosTimerTicks) - start);
  };
  auto in_range = [](uint16_t ticks, uint16_t low, uint16_t high) {
    if (ticks >= low && ticks <= high) return String(DecimalText(low) + " to " + DecimalText(high));
    return String("out of range: " + DecimalText(ticks));
  };
  Line("pause 500 ms, ticks", in_range(ticks_of(500, 1), 9, 10));
  Line("ten pauses of 20 ms, ticks", in_range(ticks_of(20, 10), 3, 5));
}

}  // namespace

void ProgramMain() {
  if (ParamStr(1) == "/EXIT") {
    ExitProc = FirstExit;
    g_previous = ExitProc;
    ExitProc = SecondExit;
    Halt(7);
  }
  if (ParamStr(1) == "/RUNERROR") RunError(kRunFileNotOpen);
  if (ParamStr(1) == "/SQUEEZE") {
    TooLittleMemory();
    return;
  }
  Parameters();
  Environment();
  Files();
  Directories();
  WordAcrossSegments();
  Heap();
  Exec();
  Pauses();
  // The console: a write past column 80 wraps, past row 25 scrolls.
  ConsoleClearScreen();
  ConsoleGotoXY(81, 1);
  ConsoleGotoXY(1, 25);
  ConsoleSetForeground(14);
  ConsoleSetBackground(1);
  for (int i = 0; i < 81; ++i) ConsoleWriteChar(static_cast<char>('A' + i % 26));
  Number("cursor", ConsoleWhereX() * 100 + ConsoleWhereY());
}
