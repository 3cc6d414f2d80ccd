// A DORINFO1.DEF from the neutral record, for a door that reads only that
// form while the board wrote another.
#include "doorkit/drop_files.h"

namespace doorkit {

namespace {

struct Output {
  char* at;
  size_t room;
  bool full;
};

void Put(Output& out, const char* text, size_t count) {
  if (count + 2 > out.room) {
    out.full = true;
    return;
  }
  MemCopy(out.at, text, count);
  out.at[count] = '\r';
  out.at[count + 1] = '\n';
  out.at += count + 2;
  out.room -= count + 2;
}

template <size_t N>
void PutLine(Output& out, const Text<N>& text) {
  Put(out, text.CStr(), text.Length());
}

}  // namespace

size_t WriteDorinfo(const DropFileRecord& record, char* out, size_t capacity) {
  Output o = {out, capacity, false};
  PutLine(o, record.BbsName);
  PutLine(o, record.SysopFirstName);
  PutLine(o, record.SysopLastName);
  String port = "COM";
  // A socket has no port number: remote on the first port, as boards
  // write it for a telnet caller.
  uint8_t number = record.Line == kDropLineLocal ? 0 : record.ComPort ? record.ComPort : 1;
  port += DecimalText(number);
  PutLine(o, port);
  PutLine(o, record.BaudText);
  PutLine(o, String("0"));  // not networked
  PutLine(o, record.CallerFirstName);
  PutLine(o, record.CallerLastName);
  PutLine(o, record.Location);
  PutLine(o, String(record.Ansi ? "1" : "0"));
  PutLine(o, DecimalText(record.Security));
  PutLine(o, DecimalText(record.MinutesLeft));
  return o.full ? 0 : static_cast<size_t>(o.at - out);
}

}  // namespace doorkit
