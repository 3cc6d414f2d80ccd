// The environment (segment at PSP:2Ch), the command line (the tail at
// PSP:80h, split at blanks), the program's path (behind the environment),
// exec of a child through DOS, and the DOS version.
#include "dos_process.h"

#include "dos_core.h"
#include "machine.h"
#include "pc_services.h"

namespace {

constexpr uint16_t kEnvironmentLimit = 32768;  // DOS's largest environment
constexpr uint8_t kMaxParams = 64;

char g_tail[128];  // the command tail, parameters NUL-separated in place
uint8_t g_param_start[kMaxParams];
uint8_t g_param_count = 0;
bool g_tail_read = false;
char g_program_path[80];
bool g_path_read = false;

uint16_t EnvironmentSegment() {
  return PeekWord(DosOwnSegment(), kPspEnvironmentSegment);
}

uint8_t UpperCase(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
}

void ReadTail() {
  if (g_tail_read) return;
  g_tail_read = true;
  uint16_t psp = DosOwnSegment();
  uint8_t length = PeekByte(psp, kPspCommandTail);
  if (length > 126) length = 126;
  CopyFromMachine(g_tail, psp, kPspCommandTail + 1, length);
  g_tail[length] = 0;
  uint8_t i = 0;
  while (i < length && g_param_count < kMaxParams) {
    while (i < length && static_cast<uint8_t>(g_tail[i]) <= ' ') g_tail[i++] = 0;
    if (i >= length) break;
    g_param_start[g_param_count++] = i;
    while (i<length&& static_cast<uint8_t>(g_tail[i])> ' ') ++i;
    if (i < length) g_tail[i++] = 0;
  }
}

// Behind the environment's strings and its empty one: a word count (1 from
// DOS 3 on), then the program's full path.
void ReadProgramPath() {
  if (g_path_read) return;
  g_path_read = true;
  g_program_path[0] = 0;
  uint16_t env = EnvironmentSegment();
  if (env == 0) return;
  uint16_t at = 0;
  while (at < kEnvironmentLimit && PeekByte(env, at) != 0) {
    while (at < kEnvironmentLimit && PeekByte(env, at) != 0) ++at;
    ++at;
  }
  ++at;
  if (PeekWord(env, at) == 0) return;
  at = static_cast<uint16_t>(at + 2);
  size_t n = 0;
  while (n + 1 < sizeof g_program_path && PeekByte(env, static_cast<uint16_t>(at + n)) != 0) {
    g_program_path[n] = static_cast<char>(PeekByte(env, static_cast<uint16_t>(at + n)));
    ++n;
  }
  g_program_path[n] = 0;
}

}  // namespace

bool GetEnvironmentVariable(const char* name, String* value) {
  uint16_t env = EnvironmentSegment();
  if (env == 0) return false;
  size_t name_length = __builtin_strlen(name);
  uint16_t at = 0;
  while (at < kEnvironmentLimit && PeekByte(env, at) != 0) {
    uint16_t entry = at;
    size_t i = 0;
    while (i < name_length && UpperCase(PeekByte(env, static_cast<uint16_t>(entry + i))) ==
                                  UpperCase(static_cast<uint8_t>(name[i])))
      ++i;
    if (i == name_length && PeekByte(env, static_cast<uint16_t>(entry + i)) == '=') {
      value->Clear();
      uint16_t v = static_cast<uint16_t>(entry + i + 1);
      for (uint8_t c; (c = PeekByte(env, v)) != 0 && v < kEnvironmentLimit; ++v)
        value->Append(static_cast<char>(c));
      return true;
    }
    while (at < kEnvironmentLimit && PeekByte(env, at) != 0) ++at;
    ++at;
  }
  return false;
}

uint16_t ParamCount() {
  ReadTail();
  return g_param_count;
}

// DOS names no home: a program's files live beside it.
const char* ProgramHome() {
  return "";
}

String ParamStr(uint16_t index) {
  ReadTail();
  if (index == 0) return String(ProgramPath());
  if (index > g_param_count) return String();
  return String(g_tail + g_param_start[index - 1]);
}

const char* ProgramPath() {
  ReadProgramPath();
  return g_program_path;
}

// The child gets our environment, the tail as DOS wants it (count, text,
// CR) and the two default FCBs of our PSP.
uint16_t DosExec(const char* program, const char* command_tail, uint8_t* child_exit_code) {
  *child_exit_code = 0;
  ReadTail();  // our tail is kept before anything may reuse PSP:80h
  char tail[128];
  size_t n = __builtin_strlen(command_tail);
  if (n > 126) n = 126;
  tail[0] = static_cast<char>(n);
  MemCopy(tail + 1, command_tail, n);
  tail[n + 1] = '\r';
  uint16_t psp = DosOwnSegment();
  struct {
    uint16_t environment;
    uint16_t tail_offset, tail_segment;
    uint16_t fcb1_offset, fcb1_segment;
    uint16_t fcb2_offset, fcb2_segment;
  } __attribute__((packed)) block = {0, NearOffset(tail), DosDataSegment(), 0x5C, psp, 0x6C, psp};
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosExec;
  r.dx = NearOffset(program);
  r.bx = NearOffset(&block);
  if (DosCall(r)) return r.ax;
  r = DosRegistersForUs();
  r.ax = kDosChildExitCode;
  DosCall(r);
  *child_exit_code = static_cast<uint8_t>(r.ax);
  return kDosOk;
}

DosVersion GetDosVersion() {
  DosRegisters r = DosRegistersForUs();
  r.ax = kDosGetVersion;
  DosCall(r);
  return DosVersion{static_cast<uint8_t>(r.ax), static_cast<uint8_t>(r.ax >> 8)};
}
