// Descriptor work shared by the FOSSIL drivers: looking at a line without
// taking from it, writing without waiting, and noticing a hang-up. None of
// it changes the descriptor's file status flags, which the board shares.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum class LineKind { kSocket, kTerminal, kPipe, kFile, kOther };

struct LineEnd {
  int fd = -1;
  LineKind kind = LineKind::kOther;
  // Where writes go: fd itself for sockets and files, else a second open
  // of the same file that does not block (-1: write a byte at a time
  // while poll says there is room).
  int write_fd = -1;
  // The ioctl that counts the bytes still queued for the far side (0: the
  // kind keeps no count), chosen once so that no call fails every time.
  unsigned long queue_request = 0;
  // Our own output queue was last seen empty and nothing was written since:
  // it can only have shrunk, so it needs no look. Written by the writes.
  mutable bool output_settled = true;
  // The output end tells when the far side has taken what was written (a
  // local stream socket wakes its writer at each read): a drain is an
  // event, not only a count to look at.
  bool drain_announced = false;
  // A terminal whose poll waits for more than one byte (its VMIN): what
  // waits is counted as well. Set by LineNoteTerminalModes.
  bool poll_needs_count = true;
  // Bumped by every read and write that moved bytes: what a look showed
  // before no longer holds.
  mutable uint32_t moves = 0;
  // Bumped by every write that took bytes.
  mutable uint32_t writes = 0;
};

// What one look at a line shows.
struct LineState {
  bool input = false;    // bytes wait to be read
  bool hung_up = false;  // as LineHungUp says
  bool room = false;     // as LineHasRoom says (of the output end)
  bool drained = false;  // as LineOutputDrained says (kept looks only)
};

// The last look at a line, kept while nothing can have changed what a new
// one would show: the kernel reports no wake of the line's descriptors
// (bytes arriving, a hang-up, the far side taking bytes), the program moved
// no bytes on the line, and fewer than a few thousand statuses were
// answered from it
// (a safety net for loops). What no event announces is looked at in every
// status, as without the memory: room that was missing, and output still
// queued on a line that does not announce its drain. Where the kernel keeps
// no watches, every status looks.
struct LineMemory {
  int watch_in = -1;
  int watch_out = -1;
  bool valid = false;
  LineState state;
  uint32_t in_moves = 0;
  uint32_t out_moves = 0;
  uint32_t out_writes = 0;
  uint16_t answered = 0;
};

// False when fd is not an open descriptor, or is the program's own
// self-pipe.
bool LineDescribe(int fd, LineEnd* end);
enum class LineUse { kInput, kOutput, kBoth };
// Marks the descriptor close-on-exec and prepares writes that never wait.
void LinePrepare(LineEnd* end, LineUse use);

// Looks at the input end and the output end (the same descriptor or
// another) in one system call on the common path; a hang-up or a plain
// file costs a count of the bytes left as well.
LineState LineLook(const LineEnd& in, const LineEnd& out);
// Reads the terminal's modes once they are set: whether its poll alone
// shows every byte that waits.
void LineNoteTerminalModes(LineEnd* end);
// Starts the kernel's watch of the line's descriptors: of sockets and
// pipes, whose wake comes with the bytes themselves. A terminal is looked at
// in every status (its bytes pass the kernel's queue of received input
// before any wake, and only a poll hurries them on), as are files and
// devices. LineForget ends the watch, before the line's descriptor is
// closed or the line replaced.
void LineWatch(LineMemory* memory, const LineEnd& in, const LineEnd& out);
void LineForget(LineMemory* memory);
// LineLook with the drained output as well, from memory when it still holds.
LineState LineLookKept(LineMemory* memory, const LineEnd& in, const LineEnd& out);
// Nothing written is still queued, given the room a look just found: no
// system call while nothing was written since the queue was last empty.
bool LineOutputDrained(const LineEnd& out, bool room);

// Bytes that wait to be read; 0 for none or when the kind cannot tell.
size_t LineBytesWaiting(const LineEnd& end);
// The line reported its hang-up: peer closed or reset, end of file,
// POLLHUP, an error.
bool LineHungUp(const LineEnd& end);
// The line would take at least one more byte now.
bool LineHasRoom(const LineEnd& end);

// Writes what the line takes at once: bytes written, or -1 when the line
// failed (counts as lost carrier).
long LineWriteNoWait(const LineEnd& end, const uint8_t* bytes, size_t count);
// The driver's block write on a plain line: the bytes taken at once; a
// failed write sets `lost` and takes nothing, as does a line already lost.
uint16_t LineWriteBlock(const LineEnd& end, const uint8_t* bytes, uint16_t count, bool* lost);
// Reads up to `count` bytes that wait, without waiting: bytes read, 0 for
// none, -1 at end of file or on an error.
long LineReadWaiting(const LineEnd& end, uint8_t* bytes, size_t count);
// Copies waiting bytes without taking them (sockets only): as above.
long LinePeek(const LineEnd& end, uint8_t* bytes, size_t count);
// Sleeps until the line has input or reports its hang-up, ending the
// program meanwhile if a termination signal came.
void LineAwaitInput(const LineEnd& end);
