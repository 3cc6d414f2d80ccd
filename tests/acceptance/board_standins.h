// Two boards as their own sources start a door, for the board guide's
// recipes: the drop files each writes, the command it builds from its
// specifiers, the environment and descriptors the door gets, how it
// bridges the caller and how it ends the door at a hang-up. Each stand-in
// takes its door command from the guide as written.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board_side.h"
#include "call_harness.h"

namespace acceptance {

// The guide's recipe lines. ENiGMA½: the `args: [ ... ]` of the door block
// whose `io:` is `io` (empty when there is none). Synchronet: the `cmd=`
// line that holds `needle` (its value; empty when there is none).
std::vector<std::string> GuideEnigmaArgs(const std::string& guide, const std::string& io);
std::string GuideSynchronetCommand(const std::string& guide, const std::string& needle);
// Every `settings=N` the guide gives a Synchronet entry, as numbers.
std::vector<unsigned long> GuideSynchronetSettings(const std::string& guide);

// A pseudo-terminal for a door: the board's end and the door's.
struct Terminal {
  Terminal();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  int board = -1;
  int door = -1;
  void CloseDoorEnd();
};

// A TCP listener on every interface at a port the system picks, as
// ENiGMA½'s connect-back server listens.
class AllInterfacesListener {
 public:
  AllInterfacesListener();
  ~AllInterfacesListener();
  AllInterfacesListener(const AllInterfacesListener&) = delete;
  AllInterfacesListener& operator=(const AllInterfacesListener&) = delete;
  int port() const { return port_; }
  bool BoundToAllInterfaces() const;
  int Accept(std::chrono::milliseconds patience = std::chrono::seconds(20)) const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Reads and drops what a door writes on a terminal nobody shows (node-pty
// reads its terminal whether or not anyone listens), until Stop().
class Drain {
 public:
  explicit Drain(int fd);
  ~Drain();
  Drain(const Drain&) = delete;
  Drain& operator=(const Drain&) = delete;

 private:
  int fd_;
  int stop_[2] = {-1, -1};
  std::thread thread_;
};

// A door started the way the board starts it, with the caller bridged.
struct DoorRun {
  Process door;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<AllInterfacesListener> server;
  std::unique_ptr<TelnetBridge> bridge;
  std::unique_ptr<Drain> drain;
  int connection = -1;   // the door's connect-back, or the board's passthru end
  int door_socket = -1;  // the passthru socket the door inherits
  ~DoorRun();
  // After the door ended: the bridge stopped, the board's ends closed.
  void Finish();
};

// What a board needs to start doors: the installed programs and the place
// of the nodes.
struct Installation {
  fs::path programs;  // where vok-door, vok and vokpc are (as /usr/bin)
  fs::path nodes;     // VOK_NODES
  std::string path;   // PATH of the board's own environment
};

// ENiGMA½ (core/abracadabra.js, core/door.js, core/dropfile.js).
class EnigmaStandIn {
 public:
  EnigmaStandIn(Installation installation, fs::path drop_files);
  // DORINFO<x>.DEF of node `node` in drop_files/node<N>/, as dropfile.js
  // writes it; its path.
  fs::path WriteDropFile(int node) const;
  // The door block's `cmd` and `args` (the guide's), its `io` mode, run for
  // the caller on `caller_socket`.
  void Start(DoorRun& run, int node, const std::vector<std::string>& args, const std::string& io,
             int caller_socket) const;
  // The caller disconnected. io: stdio: door.js kills the door's terminal
  // (SIGHUP). io: socket: the caller's stream, piped into the door's
  // connection, ends it; the signal is left out, as when the board's
  // once-only disconnect listener was already spent by another caller.
  static void HangUp(DoorRun& run, const std::string& io);
  // After the run: abracadabra.js deletes the drop file it wrote.
  void Tidy(int node) const;

 private:
  Installation installation_;
  fs::path drop_files_;
};

// Synchronet (src/sbbs3/xtrn_sec.cpp, xtrn.cpp, main.cpp, js_*.cpp).
class SynchronetStandIn {
 public:
  SynchronetStandIn(Installation installation, fs::path board_dir);
  fs::path NodeDir(int node) const;
  enum class DropType { kDorinfo1 = 10, kDoor32 = 12 };
  // In the node directory, as xtrndat() writes them for a native program:
  // type 10, DORINFO1.DEF and its QuickBBS 2.80 EXITINFO.BBS; type 12,
  // DOOR32.SYS naming the passthru socket (the door gets no terminal).
  void WriteDropFiles(int node, DropType type) const;
  static std::string Exitinfo280();
  // The external program's command line (the guide's `cmd=`), its
  // specifiers expanded, run for the caller on `caller_socket`: with
  // "intercept I/O" on a terminal when the command's line is stdio, else on
  // a passthru socket handed over as %H.
  void Start(DoorRun& run, int node, DropType type, const std::string& command,
             int caller_socket) const;
  // What the board's next prompt reads: the keys the module pushed into
  // the node's input, taken once.
  std::string TakeInput(int node) const;

 private:
  Installation installation_;
  fs::path board_dir_;
};

}  // namespace acceptance
