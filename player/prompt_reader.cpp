// A prompt file read as a text file through one buffer of the file's
// bytes, numbers and characters taken one at a time.
#include "player/prompt_reader.h"

namespace {

constexpr uint8_t kEndOfFileChar = 26;

// Refills the buffer; false at the end of the file or on a failed read.
bool Fill(PromptReader& file) {
  if (!file.open || file.failed || file.at_end) return false;
  uint16_t done = 0;
  if (DosRead(file.handle, file.buffer, sizeof file.buffer, &done) != kDosOk) {
    file.failed = true;
    return false;
  }
  file.buffer_pos = 0;
  file.buffer_used = done;
  if (done == 0) {
    file.at_end = true;
    return false;
  }
  return true;
}

// The next byte without taking it; -1 past the end or after an error.
int Peek(PromptReader& file) {
  if (file.buffer_pos >= file.buffer_used && !Fill(file)) return -1;
  return file.buffer[file.buffer_pos];
}

void Take(PromptReader& file) {
  file.buffer_pos++;
}

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

void PromptAssign(PromptReader& file, const String& name) {
  if (!file.assigned || file.name != name) file.opened_before = false;
  file.name = name;
  file.assigned = true;
}

void PromptOpen(PromptReader& file) {
  PromptClose(file);
  file.failed = false;
  file.at_end = false;
  file.buffer_used = 0;
  file.buffer_pos = 0;
  file.open_status = kDosFileNotFound;
  if (file.assigned) {
    file.open_status = DosOpen(file.name.CStr(), kOpenRead | kShareDenyNone, &file.handle);
  }
  if (file.open_status != kDosOk) {
    file.failed = true;
    return;
  }
  file.open = true;
  file.opened_before = true;
}

bool PromptGone(const PromptReader& file) {
  return file.opened_before && file.open_status != kDosOk;
}

void PromptClose(PromptReader& file) {
  if (!file.open) return;
  DosClose(file.handle);
  file.open = false;
}

uint8_t PromptReadChar(PromptReader& file) {
  int c = Peek(file);
  if (c < 0) return kEndOfFileChar;
  Take(file);
  return static_cast<uint8_t>(c);
}

bool PromptPastEnd(const PromptReader& file) {
  return file.failed || !file.open || (file.at_end && file.buffer_pos >= file.buffer_used);
}

int16_t PromptReadNumberLine(PromptReader& file) {
  int c = Peek(file);
  while (c >= 0 && IsSpace(c)) {
    Take(file);
    c = Peek(file);
  }
  Text<32> token;
  while (c >= 0 && !IsSpace(c) && c != kEndOfFileChar) {
    token.Append(static_cast<char>(c));
    Take(file);
    c = Peek(file);
  }
  int16_t value = 0;
  if (!file.failed) {
    NumberResult number = ParseNumber(token);
    if (number.code != 0) {
      file.failed = true;  // what follows reads as 0 and code 26
    } else {
      value = static_cast<int16_t>(number.value);
    }
  }
  PromptSkipLine(file);
  return value;
}

void PromptSkipLine(PromptReader& file) {
  for (int c = Peek(file); c >= 0; c = Peek(file)) {
    Take(file);
    if (c == '\n') return;
    if (c == '\r') {
      if (Peek(file) == '\n') Take(file);
      return;
    }
  }
}
