#include "board_standins.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <sstream>

namespace acceptance {

namespace {

// The descriptor number of Synchronet's client_socket_dup in the door.
constexpr int kPassthruNumber = 9;

std::string Trimmed(const std::string& text) {
  size_t from = text.find_first_not_of(" \t");
  if (from == std::string::npos) return "";
  return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The quoted items of `args: [ "a", "b" ]`.
std::vector<std::string> QuotedItems(const std::string& line) {
  std::vector<std::string> items;
  size_t at = line.find('[');
  while (at != std::string::npos) {
    size_t open = line.find('"', at);
    if (open == std::string::npos) break;
    size_t close = line.find('"', open + 1);
    if (close == std::string::npos) break;
    items.push_back(line.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return items;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The loopback pair of Synchronet's passthru (main.cpp): a connection from
// a socket of the board to a listener on 127.0.0.1, accepted.
bool LoopbackPair(int* board_end, int* door_end) {
  Listener listener;
  if (listener.port() == 0) return false;
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(listener.port()));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    if (s >= 0) close(s);
    return false;
  }
  *board_end = s;
  *door_end = listener.Accept();
  return *door_end >= 0;
}

// The node's door on the terminal: a session of its own with the terminal
// as its controlling one, as node-pty's and forkpty()'s children have.
Process StartOnTerminal(const std::string& program, const std::vector<std::string>& args,
                        const support::Environment& env, const std::map<int, int>& fds,
                        const fs::path& cwd) {
  std::vector<std::string> setsid_args = {"--ctty", program};
  setsid_args.insert(setsid_args.end(), args.begin(), args.end());
  return Start("/usr/bin/setsid", setsid_args, env, fds, cwd);
}

}  // namespace

std::vector<std::string> GuideEnigmaArgs(const std::string& guide, const std::string& io) {
  std::vector<std::string> lines = Lines(guide);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("args: [") == std::string::npos) continue;
    for (size_t j = i + 1; j < lines.size() && j < i + 4; ++j) {
      if (Trimmed(lines[j]) == "io: " + io) return QuotedItems(lines[i]);
    }
  }
  return {};
}

std::string GuideSynchronetCommand(const std::string& guide, const std::string& needle) {
  for (const std::string& line : Lines(guide)) {
    std::string setting = Trimmed(line);
    if (setting.rfind("cmd=", 0) == 0 && setting.find(needle) != std::string::npos)
      return setting.substr(4);
  }
  return "";
}

std::vector<unsigned long> GuideSynchronetSettings(const std::string& guide) {
  std::vector<unsigned long> values;
  const std::string key = "settings=";
  for (size_t at = guide.find(key); at != std::string::npos; at = guide.find(key, at + 1)) {
    size_t digits = at + key.size();
    if (digits < guide.size() && guide[digits] >= '0' && guide[digits] <= '9')
      values.push_back(strtoul(guide.c_str() + digits, nullptr, 10));
  }
  return values;
}

Terminal::Terminal() {
  board = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (board < 0 || grantpt(board) != 0 || unlockpt(board) != 0) return;
  door = open(ptsname(board), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

Terminal::~Terminal() {
  CloseDoorEnd();
  if (board >= 0) close(board);
}

void Terminal::CloseDoorEnd() {
  if (door >= 0) close(door);
  door = -1;
}

AllInterfacesListener::AllInterfacesListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof any;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      listen(fd_, 4) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&any), &length) != 0)
    return;
  port_ = ntohs(any.sin_port);
}

AllInterfacesListener::~AllInterfacesListener() {
  if (fd_ >= 0) close(fd_);
}

bool AllInterfacesListener::BoundToAllInterfaces() const {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  return getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &length) == 0 &&
         bound.sin_addr.s_addr == htonl(INADDR_ANY);
}

int AllInterfacesListener::Accept(std::chrono::milliseconds patience) const {
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(patience.count())) != 1) return -1;
  return accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

Drain::Drain(int fd) : fd_(fd) {
  if (pipe2(stop_, O_CLOEXEC) != 0) stop_[0] = stop_[1] = -1;
  thread_ = std::thread([this] {
    for (;;) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0 || p[1].revents) return;
      char buf[4096];
      if (read(fd_, buf, sizeof buf) <= 0) return;
    }
  });
}

Drain::~Drain() {
  if (write(stop_[1], "x", 1) != 1) {
    // The thread still ends when the terminal closes.
  }
  thread_.join();
  close(stop_[0]);
  close(stop_[1]);
}

DoorRun::~DoorRun() {
  Finish();
}

void DoorRun::Finish() {
  if (bridge) bridge->Stop();
  bridge.reset();
  drain.reset();
  if (connection >= 0) close(connection);
  if (door_socket >= 0) close(door_socket);
  connection = door_socket = -1;
  terminal.reset();
}

EnigmaStandIn::EnigmaStandIn(Installation installation, fs::path drop_files)
    : installation_(std::move(installation)), drop_files_(std::move(drop_files)) {}

fs::path EnigmaStandIn::WriteDropFile(int node) const {
  // dropfile.js getDoorInfoFileName(): the node for 1-9, 0 for 10, a, b...
  // from 11; getDoorInfoDefBuffer(): the sysop's and the caller's name up
  // to the first blank on both name lines, COM1, 57600, ANSI 2, 546
  // minutes, CR LF.
  const char x = node < 10    ? static_cast<char>('0' + node)
                 : node == 10 ? '0'
                              : static_cast<char>('a' + node - 11);
  fs::path dir = drop_files_ / ("node" + std::to_string(node));
  fs::create_directories(dir);
  fs::path drop = dir / (std::string("DORINFO") + x + ".DEF");
  WriteFile(drop,
            "Test Board\r\nsam\r\nsam\r\nCOM1\r\n57600\r\n0\r\njane\r\njane\r\nTestville\r\n2\r\n"
            "30\r\n546\r\n-1\r\n");
  return drop;
}

void EnigmaStandIn::Start(DoorRun& run, int node, const std::vector<std::string>& args,
                          const std::string& io, int caller_socket) const {
  // door.js prepare(): for io: socket a server on a free port of every
  // interface (createServer().listen(0)), {srvPort} its port, -1 without.
  if (io == "socket") run.server = std::make_unique<AllInterfacesListener>();
  const std::string port = run.server ? std::to_string(run.server->port()) : "-1";
  const fs::path drop = drop_files_ / ("node" + std::to_string(node));
  std::string drop_path;
  for (const auto& entry : fs::directory_iterator(drop)) drop_path = entry.path().string();
  std::vector<std::string> formatted;
  // args[0] is the block's cmd (/usr/bin/vok-door); stringFormat() fills
  // {node}, {dropFilePath}, {srvPort} in each argument.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string arg = Replaced(args[i], "{node}", std::to_string(node));
    arg = Replaced(arg, "{dropFilePath}", drop_path);
    formatted.push_back(Replaced(arg, "{srvPort}", port));
  }
  const fs::path cmd = installation_.programs / fs::path(args[0]).filename();
  // pty.spawn(cmd, args, {cwd: dirname(cmd), env: config.env}): no shell,
  // the environment replaced by the block's env, here VOK_NODES alone; the
  // door's standard input, output and error are the terminal.
  const support::Environment env = {{"VOK_NODES", installation_.nodes.string()}};
  run.terminal = std::make_unique<Terminal>();
  const int side = run.terminal->door;
  run.door = StartOnTerminal(cmd.string(), formatted, env, {{0, side}, {1, side}, {2, side}},
                             cmd.parent_path());
  run.terminal->CloseDoorEnd();
  if (io == "stdio") {
    // client.term.output.pipe(doorPty), doorPty.onData -> term.write():
    // the board speaks telnet to the caller, the door gets plain bytes.
    run.bridge = std::make_unique<TelnetBridge>(caller_socket, run.terminal->board);
  } else {
    // The first connection is bridged to the caller; nothing shows the
    // door's terminal.
    run.drain = std::make_unique<Drain>(run.terminal->board);
    run.connection = run.server->Accept();
    if (run.connection >= 0)
      run.bridge = std::make_unique<TelnetBridge>(caller_socket, run.connection);
  }
}

void EnigmaStandIn::HangUp(DoorRun& run, const std::string& io) {
  if (io == "stdio") {
    // Events.once(ClientDisconnected) -> doorPty.kill(): node-pty's default
    // signal.
    run.door.Signal(SIGHUP);
    return;
  }
  // client.term.output.pipe(conn): the end of the caller's stream ends the
  // door's connection.
  if (run.bridge) run.bridge->Stop();
  if (run.connection >= 0) shutdown(run.connection, SHUT_RDWR);
}

void EnigmaStandIn::Tidy(int node) const {
  // abracadabra.js runDoor(): fs.unlink(exeInfo.dropFilePath) after the run.
  for (const auto& entry : fs::directory_iterator(drop_files_ / ("node" + std::to_string(node))))
    fs::remove(entry.path());
}

SynchronetStandIn::SynchronetStandIn(Installation installation, fs::path board_dir)
    : installation_(std::move(installation)), board_dir_(std::move(board_dir)) {}

fs::path SynchronetStandIn::NodeDir(int node) const {
  return board_dir_ / ("node" + std::to_string(node));
}

std::string SynchronetStandIn::Exitinfo280() {
  // QBBS::exitinfo{} as xtrndat() fills it: zeros but for its fields; here
  // the caller's name at 241 and a pattern in the baud rate and system
  // record (bytes 2 to 169), so that a byte the door changes shows.
  std::string record(903, '\0');
  for (int i = 2; i <= 169; ++i) record[i] = static_cast<char>(i * 7 + 1);
  const std::string name = "JANE CALLER";
  record[241] = static_cast<char>(name.size());
  record.replace(242, name.size(), name);
  return record;
}

void SynchronetStandIn::WriteDropFiles(int node, DropType type) const {
  fs::create_directories(NodeDir(node));
  if (type == DropType::kDoor32) {
    // xtrndat(), type XTRN_DOOR32: comm type 2 and client_socket_dup
    // without intercept I/O, the version notice, the user's number, real
    // name and alias, level, minutes left, ANSI, the node; LF alone.
    WriteFile(NodeDir(node) / "DOOR32.SYS",
              "2\n" + std::to_string(kPassthruNumber) +
                  "\n38400\nSynchronet 3.22a\n7\nJane Caller\nJane\n50\n60\n1\n" +
                  std::to_string(node) + "\n");
    return;
  }
  // xtrndat(), type XTRN_RBBS1: "DORINFO1.DEF", strupr() of every line, LF
  // alone (lfexpand() does nothing for a native program), COM1 for a
  // remote caller; then EXITINFO.BBS beside it.
  WriteFile(NodeDir(node) / "DORINFO1.DEF",
            "SYNC BOARD\nSAM\nSYSOP\nCOM1\n38400 BAUD,N,8,1\n0\nJANE\nCALLER\nTESTVILLE\n1\n50\n"
            "60\n");
  WriteFile(NodeDir(node) / "EXITINFO.BBS", Exitinfo280());
}

void SynchronetStandIn::Start(DoorRun& run, int node, DropType type, const std::string& command,
                              int caller_socket) const {
  // cmdstr(): %# the node, %f the drop file's path, %H client_socket_dup.
  std::string line = Replaced(command, "%#", std::to_string(node));
  const char* drop = type == DropType::kDoor32 ? "DOOR32.SYS" : "DORINFO1.DEF";
  line = Replaced(line, "%f", (NodeDir(node) / drop).string());
  line = Replaced(line, "%H", std::to_string(kPassthruNumber));
  std::vector<std::string> words = Words(line);
  const bool intercept = std::find(words.begin(), words.end(), "stdio") != words.end();

  // The board's own environment, TERM set by external() (no EX_BIN).
  support::Environment env = {{"PATH", installation_.path},
                              {"VOK_NODES", installation_.nodes.string()},
                              {"TERM", "ansi-bbs"}};
  std::string program;
  std::vector<std::string> args;
  if (words[0].rfind("?", 0) == 0) {
    // A JavaScript module of mods/, run by the board itself: here by the
    // stand-in of its objects, on the terminal or socket the board has.
    program = "node";
    args = {(SourceDir() / "tests" / "acceptance" / "synchronet_js.js").string(),
            (SourceDir() / "samples" / "boards" / (words[0].substr(1) + ".js")).string()};
    args.insert(args.end(), words.begin() + 1, words.end());
    env["SBBS_NODE_DIR"] = NodeDir(node).string() + "/";
    env["SBBS_INPUT"] = (NodeDir(node) / "input").string();
    if (!intercept) env["SBBS_SOCKET"] = std::to_string(kPassthruNumber);
  } else {
    program = (installation_.programs / fs::path(words[0]).filename()).string();
    args.assign(words.begin() + 1, words.end());
  }
  std::map<int, int> fds;
  if (intercept) {
    // forkpty(): the door's terminal; its standard error is the pipe the
    // board logs (here the test's).
    run.terminal = std::make_unique<Terminal>();
    fds = {{0, run.terminal->door}, {1, run.terminal->door}};
    run.door = StartOnTerminal(program, args, env, fds, NodeDir(node));
    run.terminal->CloseDoorEnd();
    run.bridge = std::make_unique<TelnetBridge>(caller_socket, run.terminal->board);
  } else {
    // Standard streams on /dev/null; the passthru socket, stripped of
    // telnet by the board, kept as %H.
    if (!LoopbackPair(&run.connection, &run.door_socket)) return;
    fds = {{kPassthruNumber, run.door_socket}};
    run.door = support::Start(program, args, env, fds, NodeDir(node));
    close(run.door_socket);
    run.door_socket = -1;
    run.bridge = std::make_unique<TelnetBridge>(caller_socket, run.connection);
  }
}

std::string SynchronetStandIn::TakeInput(int node) const {
  const fs::path input = NodeDir(node) / "input";
  std::string keys = fs::exists(input) ? ReadFile(input) : "";
  fs::remove(input);
  return keys;
}

}  // namespace acceptance
