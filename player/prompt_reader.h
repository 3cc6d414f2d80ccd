// Reading a prompt file as a text file, one character or one number at a
// time. After an error (a file that cannot be opened, a failed read, a
// header item that is no number) every number reads 0 and every character
// code 26 until the file is opened again; past the end every character is
// code 26 too.
#pragma once

#include <stdint.h>

#include "dos_files.h"
#include "runtime.h"

struct PromptReader {
  Text<255> name;
  bool assigned;
  bool open;
  bool failed;
  FileHandle handle;
  uint16_t buffer_used;
  uint16_t buffer_pos;
  bool at_end;
  // An open of this name succeeded earlier in the run, and the DOS error
  // of the last open (kDosOk when it opened).
  bool opened_before;
  uint16_t open_status;
  uint8_t buffer[512];
};

void PromptAssign(PromptReader& file, const String& name);
// Opens the assigned file from its start, closing a handle still open.
void PromptOpen(PromptReader& file);
// Closes the file when it is open; nothing otherwise.
void PromptClose(PromptReader& file);

// The last open failed for a file that opened before: it vanished (or
// could not be opened again) while it played.
bool PromptGone(const PromptReader& file);

uint8_t PromptReadChar(PromptReader& file);
// True when the last character read came from past the end of the file
// (or from a failed file).
bool PromptPastEnd(const PromptReader& file);
// Skips blanks, tabs and line ends, reads one signed 16-bit number and
// ignores the rest of its line.
int16_t PromptReadNumberLine(PromptReader& file);
// Skips to the start of the next line.
void PromptSkipLine(PromptReader& file);
