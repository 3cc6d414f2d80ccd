// The node's machine image, opened by the host's own code in a child
// process: a refused image ends that child with its reason on the child's
// standard error, which comes back here as text.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "door.h"
#include "host_tools.h"
#include "keeper/mailbox.h"
#include "machine.h"
#include "platform/common/keyboard_pointers.h"

namespace {

// Answers questions about a node's machine image, and empties its keyboard buffer, without opening
// the image in the calling process. Each such request is a callable given to OnImage, which forks,
// opens the image in the child, runs the callable there, and brings its string back through one
// pipe and the child's standard error through another. KeeperResident also looks for a live
// process beside the image, while DoorRunningOn forks nothing and searches /proc instead.
std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// Runs `work` on the opened image in a child; its result text in `out`.
bool OnImage(const std::string& image, bool create, const std::function<std::string()>& work,
             std::string* out, std::string* why) {
  int result[2];
  int errors[2];
  if (pipe2(result, O_CLOEXEC) != 0) {
    *why = "cannot open the image: " + Errno();
    return false;
  }
  if (pipe2(errors, O_CLOEXEC) != 0) {
    *why = "cannot open the image: " + Errno();
    close(result[0]);
    close(result[1]);
    return false;
  }
  // fork copies unwritten stdio buffers; flushed first, no pending text exists twice.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    *why = "cannot open the image: " + Errno();
    for (int fd : {result[0], result[1], errors[0], errors[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    // Must come before HostOpenImage, so that the reason for a refusal lands in the pipe the
    // parent reads.
    dup2(errors[1], STDERR_FILENO);
    setenv("VOK_PC", image.c_str(), 1);
    HostOpenImage(create);
    std::string text = work();
    size_t done = 0;
    // A pipe may take only part of the text, so the loop goes on from `done`. A failed write exits
    // with 1, and the parent then reports failure rather than a cut-off answer.
    while (done < text.size()) {
      ssize_t put = write(result[1], text.data() + done, text.size() - done);
      if (put <= 0) _exit(1);
      done += static_cast<size_t>(put);
    }
    _exit(0);
  }
  // The parent gives up its own write ends: a pipe reports its end only when no writer is left,
  // and ReadAll would otherwise wait for ever.
  close(result[1]);
  close(errors[1]);
  *out = ReadAll(result[0]);
  std::string said = ReadAll(errors[0]);
  close(result[0]);
  close(errors[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal or with another code falls through to the reason. `out` has been
  // filled either way, so callers go by the return value.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  // The host's line, without its program prefix and line end.
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  // Only the first line is kept: "vok-door: no room\nmore" becomes "no room".
  size_t newline = said.find('\n');
  if (newline != std::string::npos) said.resize(newline);
  const std::string prefix = "vok-door: ";
  if (said.rfind(prefix, 0) == 0) said.erase(0, prefix.size());
  *why = said.empty() ? "machine image " + image + " cannot be opened" : said;
  return false;
}

}  // namespace

// The work returns nothing; the verdict is the child's exit status alone.
bool ImageAcceptable(const std::string& image, bool create, std::string* why) {
  std::string out;
  return OnImage(
      image, create, [] { return std::string(); }, &out, why);
}

bool EmptyKeyboardBuffer(const std::string& image, std::string* why) {
  std::string out;
  return OnImage(
      image, true,
      [] {
        // Not under a door running on the image: those keys are its caller's.
        if (HostHoldImageAsDoor()) KeyboardBufferReset();
        return std::string();
      },
      &out, why);
}

bool PendingAnswer(const std::string& image, std::string* answer, std::string* why) {
  return OnImage(
      image, false,
      [] {
        std::string keys;
        uint16_t head = PeekWord(kBiosDataSegment, kBiosKeyboardHead);
        uint16_t tail = PeekWord(kBiosDataSegment, kBiosKeyboardTail);
        // The walk below ends only when a slot equals the tail, so both pointers must be real
        // slots first. Broken ones give an empty answer and still count as success.
        if (!IsKeyboardSlot(head) || !IsKeyboardSlot(tail)) return keys;
        for (uint16_t slot = head; slot != tail; slot = NextKeyboardSlot(slot)) {
          uint16_t word = PeekWord(kBiosDataSegment, slot);
          keys += static_cast<char>(word & 0xFF);
          // The low byte is the character, the high byte the scan code: 1C0D adds just a CR, 4800
          // adds 00 and then 48. The head is not moved, so the keys stay for a later reader.
          if ((word & 0xFF) == 0) keys += static_cast<char>(word >> 8);
        }
        return keys;
      },
      answer, why);
}

bool KeeperResident(const std::string& image) {
  std::string mark;
  std::string why;
  if (!OnImage(
          image, false,
          [] { return std::string(1, static_cast<char>(ReadMailbox(kKeeperMarkOffset))); }, &mark,
          &why) ||
      mark.size() != 1 || static_cast<uint8_t>(mark[0]) != kKeeperResident) {
    return false;
  }
  // The mark stays in the image after a resident died; a live one leaves
  // "<image>.resident.<pid>" beside it.
  const std::string dir = ParentOf(image);
  const std::string prefix = BaseName(image) + ".resident.";
  bool live = false;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* entry = readdir(d)) {
      if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
      // A name without digits gives 0, which must not reach kill: 0 would mean this process's own
      // group. Signal 0 delivers nothing and only tests for existence; EPERM means the process
      // exists under another user.
      pid_t pid = static_cast<pid_t>(atoi(entry->d_name + prefix.size()));
      if (pid > 0 && (kill(pid, 0) == 0 || errno == EPERM)) live = true;
    }
    closedir(d);
  }
  return live;
}

// Gives the first matching process, or 0 when there is none, and also when the image or /proc
// cannot be examined. The match is by device and inode, so the path by which the door opened the
// image does not matter.
pid_t DoorRunningOn(const std::string& image) {
  struct stat st;
  if (stat(image.c_str(), &st) != 0) return 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  pid_t found = 0;
  while (dirent* entry = readdir(proc)) {
    pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
    if (pid <= 0 || pid == getpid()) continue;
    const std::string dir = std::string("/proc/") + entry->d_name;
    char exe[4096];
    ssize_t got = readlink((dir + "/exe").c_str(), exe, sizeof exe - 1);
    // readlink adds no terminator, hence the byte held back above. An unreadable link skips the
    // process.
    if (got <= 0) continue;
    exe[got] = 0;
    if (BaseName(exe) != "vok") continue;
    // A door of this image maps it.
    FILE* maps = fopen((dir + "/maps").c_str(), "re");
    if (!maps) continue;
    char line[4096];
    while (found == 0 && fgets(line, sizeof line, maps)) {
      unsigned long start, end, offset, inode;
      unsigned major_dev, minor_dev;
      char perms[8];
      if (sscanf(line, "%lx-%lx %7s %lx %x:%x %lu", &start, &end, perms, &offset, &major_dev,
                 &minor_dev, &inode) == 7 &&
          inode == st.st_ino && makedev(major_dev, minor_dev) == st.st_dev) {
        found = pid;
      }
    }
    fclose(maps);
    if (found) break;
  }
  closedir(proc);
  return found;
}
