// The board's side of a call, played as the board guide describes it: a
// listening socket the caller dials, Debian's telnet client in a tmux pane
// as the caller, the board's own telnet bridge for doors that get plain
// bytes, and the board's scripts run for their output.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include "call_harness.h"

namespace acceptance {

// A TCP server socket on 127.0.0.1 with a port of the system's choosing.
class Listener {
 public:
  Listener();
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

// Debian's telnet client dialling 127.0.0.1:port in an 80x25 tmux pane of
// the test's own tmux server (socket `tmux_socket`).
class TelnetCaller {
 public:
  TelnetCaller(const fs::path& tmux_socket, const std::string& name, int port);
  ~TelnetCaller();
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;
  bool started() const { return started_; }
  std::string Screen() const;  // the pane's text
  // Whether the pane shows `text` within a while (looked at every 20 ms:
  // each look starts a tmux client).
  bool Shows(const std::string& text) const;
  // tmux send-keys arguments, e.g. "Enter" or "-l y".
  bool Press(const std::string& keys) const;

 private:
  std::string Tmux(const std::string& args) const;
  std::string tmux_;
  std::string name_;
  bool started_ = false;
};

// What a board that speaks telnet to its caller does between the caller's
// socket and a door that takes plain bytes: asks the client for character
// mode, takes telnet commands out of the caller's input (and the NUL or LF
// a client sends after CR), doubles FFh towards the caller. Runs until
// either side closes or Stop().
class TelnetBridge {
 public:
  TelnetBridge(int caller, int door);
  ~TelnetBridge();
  TelnetBridge(const TelnetBridge&) = delete;
  TelnetBridge& operator=(const TelnetBridge&) = delete;
  void Stop();

 private:
  void Run();
  int caller_, door_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

struct Output {
  int code = -1;
  std::string out;
};
// Runs a program to its end with standard output to the test.
Output RunForOutput(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, const fs::path& cwd);

}  // namespace acceptance
