// The caller's line of a door started by a test: a connected socket pair,
// one end for the test (the caller), one handed to the door.
#pragma once

#include <chrono>
#include <string>

namespace support {

class CallerLine {
 public:
  CallerLine();  // both ends -1 when no pair could be made
  // Takes over the caller's end of a line made elsewhere (a connection a
  // Listener accepted, a socket pair a test handed out itself).
  explicit CallerLine(int caller_end) : caller_(caller_end) {}
  ~CallerLine();
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  int caller() const { return caller_; }
  int door() const { return door_; }
  // Once the door has its copy, so the test sees the line close with it.
  void CloseDoorEnd();
  // The caller's end closes: the caller hangs up.
  void HangUp();

  // Reads what has arrived now (does not wait); returns it and adds it to
  // received().
  std::string Drain();
  // Reads until received() holds `needle`, the line closes or the time is
  // up; true when it holds it.
  bool ReadUntil(const std::string& needle,
                 std::chrono::milliseconds patience = std::chrono::seconds(10));
  // Everything the caller received so far.
  const std::string& received() const { return received_; }
  void ForgetReceived() { received_.clear(); }

  // Sends bytes as the caller's keys; false when they did not all go.
  bool Send(const std::string& bytes);

 private:
  int caller_ = -1;
  int door_ = -1;
  std::string received_;
};

// A TCP listener on 127.0.0.1 at a port the system picks, for a caller's
// program (telnet) to dial.
class Listener {
 public:
  Listener();  // port() is 0 when it could not listen
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int port() const { return port_; }
  // The next connection (close-on-exec), or -1 when none came in time.
  int Accept(std::chrono::milliseconds patience = std::chrono::seconds(20)) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace support
