// Real programs on an image file: ending from outside through the exit
// chain, local keys from another process, staying resident with a timer
// handler, and a restart of the machine.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_tools.h"
#include "machine.h"
#include "platform_fixture.h"
#include "test_controls.h"

namespace {

constexpr int kGiveUpMs = 20000;  // only a hung program takes this long

struct Child {
  pid_t pid = -1;
  int out = -1;  // the program's stdout
};

class ProcessTest : public TempDirTest {
 public:
  void SetUp() override {
    TempDirTest::SetUp();
    image_ = Path("pc.img");
    marker_ = Path("marker");
    SetEnv("VOK_PC", image_.c_str());
    SetEnv("VOK_LOCAL", "off");
    SetEnv("VOK_PROBE", nullptr);
    SetEnv("FOSSIL", nullptr);
    SetEnv("MARKER", marker_.c_str());
  }
  void TearDown() override {
    for (pid_t pid : cleanup_pids_) kill(pid, SIGKILL);
    HostUseAnonymousImage();
    TempDirTest::TearDown();
  }

  // Starts a test program with extra environment entries; `line` becomes
  // its descriptor 3 when given. With `blocked`, the program inherits a
  // signal mask that blocks the termination signals, as a board's worker
  // thread may hand on.
  Child Start(const char* program, std::vector<std::string> env, int line = -1,
              bool blocked = false, bool stdin_stderr_closed = false) {
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    std::string path = (support::BuildDir() / "testprograms" / program).string();
    pid_t pid = fork();
    if (pid == 0) {
      dup2(pipe_fds[1], 1);
      close(pipe_fds[0]);
      close(pipe_fds[1]);
      if (line >= 0) dup2(line, 3);
      if (stdin_stderr_closed) {
        close(0);
        close(2);
      }
      if (blocked) {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, nullptr);
      }
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      execl(path.c_str(), program, nullptr);
      _exit(127);
    }
    close(pipe_fds[1]);
    cleanup_pids_.push_back(pid);
    return Child{pid, pipe_fds[0]};
  }

  // Reads up to a line end or the end of the stream.
  static std::string ReadLine(int fd) {
    std::string line;
    char c;
    pollfd p = {fd, POLLIN, 0};
    while (poll(&p, 1, kGiveUpMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

  // The exit code, or minus the signal that ended it; a program that does
  // not end in time is killed.
  static int WaitExit(pid_t pid) {
    int status = 0;
    if (!Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
      kill(pid, SIGKILL);
      if (waitpid(pid, &status, 0) != pid) return -1000;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }

  std::string Marker() const {
    std::ifstream in(marker_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Polls `done` every 10 ms; false when it never came true.
  template <typename F>
  static bool Eventually(F done) {
    for (int waited = 0; waited < kGiveUpMs; waited += 10) {
      if (done()) return true;
      usleep(10000);
    }
    return done();
  }

  std::string image_, marker_;
  std::vector<pid_t> cleanup_pids_;
};

TEST_F(ProcessTest, TerminationSignalsEndAWaitThroughTheExitChain) {
  struct {
    int sig;
    const char* wait;
    bool blocked;  // the signals came blocked from the parent
  } cases[] = {{SIGTERM, "WAIT=idle", false}, {SIGHUP, "WAIT=delay", false},
               {SIGINT, "WAIT=key", false},   {SIGQUIT, "WAIT=idle", false},
               {SIGTERM, "WAIT=key", false},  {SIGHUP, "WAIT=idle", false},
               {SIGTERM, "WAIT=idle", true},  {SIGHUP, "WAIT=key", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + " " + c.wait + (c.blocked ? " blocked" : ""));
    unlink(marker_.c_str());
    Child child = Start("wait_for_end", {c.wait}, -1, c.blocked);
    ASSERT_EQ(ReadLine(child.out), "ready");
    usleep(20000);  // let it go to sleep; a signal before its wait ends it too
    kill(child.pid, c.sig);
    EXPECT_EQ(WaitExit(child.pid), 1);
    EXPECT_EQ(Marker(), "exit code 1");
    close(child.out);
  }
}

// A board may start the door with standard descriptors closed: the
// program's own descriptors must not take their numbers (output meant for
// them would land there), and a signal still ends it.
TEST_F(ProcessTest, ClosedStandardDescriptorsStayFree) {
  Child child = Start("wait_for_end", {"WAIT=idle"}, -1, false, true);
  ASSERT_EQ(ReadLine(child.out), "ready");
  for (int fd : {0, 2}) {
    std::string link = "/proc/" + std::to_string(child.pid) + "/fd/" + std::to_string(fd);
    char target[256];
    EXPECT_EQ(readlink(link.c_str(), target, sizeof target), -1) << "descriptor " << fd;
  }
  kill(child.pid, SIGTERM);
  EXPECT_EQ(WaitExit(child.pid), 1);
  EXPECT_EQ(Marker(), "exit code 1");
  close(child.out);
}

TEST_F(ProcessTest, WritingToAReaderThatWentAwayDoesNotKill) {
  Child child = Start("wait_for_end", {"WAIT=pipe"});
  ASSERT_EQ(ReadLine(child.out), "ready");
  close(child.out);
  EXPECT_EQ(WaitExit(child.pid), 0);
  EXPECT_EQ(Marker(), "exit code 0");
}

TEST_F(ProcessTest, KeyTypedByAnotherProgramReachesAWaitingReader) {
  Child child = Start("wait_for_end", {"WAIT=key"});
  ASSERT_EQ(ReadLine(child.out), "ready");
  HostOpenImage();  // the same machine as the program's
  usleep(20000);
  ASSERT_TRUE(HostTypeKey('A', 0x1E));
  EXPECT_EQ(WaitExit(child.pid), 'A');
  EXPECT_EQ(PeekWord(kBiosDataSegment, kBiosKeyboardHead),
            PeekWord(kBiosDataSegment, kBiosKeyboardTail));
  close(child.out);
}

TEST_F(ProcessTest, UnsafeImageStopsTheProgramBeforeItRuns) {
  int fd = open(image_.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  close(fd);  // an empty file: the wrong size
  Child child = Start("wait_for_end", {});
  EXPECT_EQ(ReadLine(child.out), "");
  EXPECT_EQ(WaitExit(child.pid), kExitImageRefused);
  EXPECT_EQ(Marker(), "");  // ProgramMain never ran
  close(child.out);
}

class ResidentTest : public ProcessTest {
 public:
  uint32_t Ticks() const {
    return PeekWord(0x0050, 4) | static_cast<uint32_t>(PeekWord(0x0050, 6)) << 16;
  }
  uint32_t BiosTicks() const {
    return PeekWord(kBiosDataSegment, kBiosTimerTicks) |
           static_cast<uint32_t>(PeekWord(kBiosDataSegment, kBiosTimerTicks + 2)) << 16;
  }
  std::vector<std::string> PidFiles() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::string name = entry.path().filename();
      if (name.rfind("pc.img.resident.", 0) == 0) found.push_back(name);
    }
    return found;
  }
  // Starts the resident program; returns the resident part's pid.
  pid_t GoResident(int line = -1) {
    Child child = Start("stay_resident", {"VOK_CLOCK_RATE=20"}, line);
    int code = WaitExit(child.pid);
    EXPECT_EQ(code, 5);
    // The resident holds none of the parent's descriptors: stdout is closed.
    EXPECT_EQ(ReadLine(child.out), "");
    close(child.out);
    std::vector<std::string> files = PidFiles();
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1) return -1;
    pid_t pid = static_cast<pid_t>(atoi(files[0].c_str() + strlen("pc.img.resident.")));
    cleanup_pids_.push_back(pid);
    return pid;
  }
};

TEST_F(ResidentTest, StaysResidentTicksAndEndsWithAMachineReset) {
  int line[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);
  pid_t resident = GoResident(line[1]);
  close(line[1]);
  ASSERT_GT(resident, 0);
  HostOpenImage();
  // What it set up is in place as soon as the parent has exited.
  EXPECT_EQ(PeekByte(0x0050, 0), 12);
  // The caller's line is not kept open by the resident part.
  char byte;
  pollfd hangup = {line[0], POLLIN, 0};
  ASSERT_EQ(poll(&hangup, 1, kGiveUpMs), 1);
  EXPECT_EQ(recv(line[0], &byte, 1, MSG_DONTWAIT), 0);
  close(line[0]);
  ASSERT_TRUE(Eventually([&] { return Ticks() >= 40; }));
  // Its handler chains to the machine's own, which counts the BIOS ticks.
  uint32_t bios = BiosTicks();
  EXPECT_GE(bios + 2, Ticks());
  EXPECT_LE(bios, Ticks() + 2);
  EXPECT_EQ(kill(resident, 0), 0);

  PokeByte(kKeeperMailbox.segment, kKeeperMailbox.offset, 9);
  HostResetMachine();
  EXPECT_EQ(access(marker_.c_str(), F_OK), 0);  // its exit procedure ran
  EXPECT_TRUE(PidFiles().empty());
  EXPECT_EQ(PeekByte(kKeeperMailbox.segment, kKeeperMailbox.offset), 0);
  EXPECT_EQ(Ticks(), 0u);
  EXPECT_EQ(PeekByte(kBiosDataSegment, kBiosVideoMode), 3);
  uint32_t after = Ticks();
  usleep(100000);
  EXPECT_EQ(Ticks(), after);  // nobody ticks any more
}

TEST_F(ResidentTest, EndsWhenItsImageIsRemovedOrReplaced) {
  for (bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "removed");
    unlink(marker_.c_str());
    ASSERT_GT(GoResident(), 0);
    ASSERT_EQ(unlink(image_.c_str()), 0);
    if (replace) {
      HostOpenImage();  // a new machine under the same name
      HostUseAnonymousImage();
    }
    EXPECT_TRUE(Eventually([&] { return PidFiles().empty(); }));
    EXPECT_EQ(access(marker_.c_str(), F_OK), 0);
    unlink(image_.c_str());
  }
}

}  // namespace
