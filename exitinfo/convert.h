// Conversion of the board's EXITINFO.BBS into the RemoteAccess 2.00 layout
// for the run, and back at its end. The converter is a module of its own:
// it knows the board's directory only from its caller and writes its log
// lines only through the sink its caller gives it.
#pragma once

#include <stdint.h>

#include "path_limits.h"
#include "runtime.h"

// The exit code of a conversion or restore that failed (the board's record
// is kept whole; `vokpc recover` puts it back).
constexpr uint8_t kConversionFailedExit = 5;

// What the board's record was found to be.
enum class BoardLayout : uint8_t {
  kNone,   // not looked at, not found, or of no size the converter knows
  kRa200,  // already the 2.00 layout: nothing to convert
  kRa110,
  kQbbs275,
  kQbbs276,
  kQbbs280,
  kSbbs117,
};

// Where the converter's log lines go (null: nowhere).
using ConverterLog = void (*)(const String& text);

struct ConverterRecord {
  // The board's directory as the lines show it: empty or with its "\".
  Text<kDropFileDirCapacity> Directory;
  BoardLayout Layout;  // at the last look
  // Kept: once a 2.00 record was seen the log's lines say "RA200 is true"
  // until the layout is forgotten, whatever a later look finds
  // (tests/exitinfo/convert_test.cpp, ConvertTest.DropDirectoryGetsItsBackslash).
  bool Ra200Seen;
  bool Converted;        // this run's backup waits for the restore
  uint8_t ConvertedRow;  // its row of the layout table
  bool HeldByAnother;    // another door held the directory: nothing looked at
  ConverterLog Log;
  bool LogMuted;  // the trial conversions of a recovery write no lines
};

extern ConverterRecord Converter;

// Nothing converted, nothing found, no log.
void ResetConverter();
void SetConverterLog(ConverterLog log);
// The layout found (and a 2.00 record seen) is forgotten: a new session
// starts. A conversion waiting for its restore still waits.
void ForgetBoardLayout();

// Takes the board's directory (`board_dir`, empty: the current one), puts
// right what a run that died left there, and converts EXITINFO.BBS when
// its size names an older layout. Another door holding the directory: the
// files are left to it. Stops the program with kConversionFailedExit when
// EXITINFO.BBS is missing or a step fails (the board's record whole under
// its own name or in the backup).
void ConvertExitInfo(const String& board_dir);
// The call at the program's end: restores what this run converted and
// lets the directory go. A run that converted nothing (another door held
// the directory, a record that needs no change, a conversion that stopped)
// writes the lines of a second look at EXITINFO.BBS ("Converting : ",
// "No Change Required" ...) and touches no file, so it never stops the
// program. A restore that fails stops it with kConversionFailedExit.
void RestoreExitInfo();
