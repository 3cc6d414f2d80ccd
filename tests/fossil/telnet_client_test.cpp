// Debian's telnet client, run in tmux, calls a small door on "telnet:N"
// through a listener of the test: single keys arrive without Enter, Enter
// arrives as one CR, and FFh bytes the door sends reach the client intact.
#include <gtest/gtest.h>

#include <string>

#include "line_support.h"

namespace {

using namespace line_test;

std::string Quoted(const std::string& s) {
  return "'" + s + "'";
}

int Shell(const std::string& command) {
  return system(("env -u TMUX TERM=xterm " + command + " >/dev/null 2>&1").c_str());
}

TEST(TelnetClientTest, CallerTypesSingleKeysAndSeesFfIntact) {
  ASSERT_EQ(Shell("which telnet tmux"), 0) << "scripts/setup installs both";
  support::Listener listener;
  ASSERT_NE(listener.port(), 0);

  Waiter door;
  // A server socket of the test's own, removed with its directory.
  const std::string tmux = "tmux -f /dev/null -S " + Quoted((door.dir / "tmux.sock").string());
  const std::string pane_out = door.dir / "pane";
  ASSERT_EQ(Shell(tmux + " new-session -d -s caller -x 80 -y 24 " +
                  Quoted("telnet 127.0.0.1 " + std::to_string(listener.port()))),
            0);
  ASSERT_EQ(Shell(tmux + " pipe-pane -t caller -O " + Quoted("cat >> " + pane_out)), 0);

  int line = listener.Accept();
  ASSERT_GE(line, 0);
  door.Start("telnet:3", {{3, line}});
  close(line);

  // The doubled FFh of the wire is one FFh again on the caller's screen.
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(pane_out).find(kGreeting) != std::string::npos; }));

  for (const char* key : {"a", "b", "Enter", "c", "Space", "Escape"}) {
    ASSERT_EQ(Shell(tmux + " send-keys -t caller " + key), 0);
  }
  const std::string typed = "ab\rc \x1B";
  EXPECT_TRUE(WaitUntil([&] { return door.Received().size() >= typed.size(); }));
  EXPECT_EQ(door.Received(), typed);

  // The caller hangs up.
  Shell(tmux + " kill-server");
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_EQ(door.Marker(), "1");
}

}  // namespace
