// The display and environment probes, as the log and the fields show them,
// and where a real program started through a link writes its log.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "doorkit/debug_log.h"
#include "doorkit/direct_video.h"
#include "doorkit/door.h"
#include "startup_fixture.h"

using namespace doorkit;

// Drives the video and environment probes over a table of simulated PCs and compares the log
// messages, the video address and three flags with each row. It then writes text through the
// detected address, so a wrong buffer shows up in the PC's memory as well as in the field. Two
// further tests follow the time slice release under the manual clock and start a real child
// program through a symbolic link to see which directory receives its log. The StartupTest fixture
// gives them all their temporary directory, clock and cleared records.
extern char** environ;

namespace {

// One simulated machine and what the probes must find on it. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits and underscores.
struct ProbeCase {
  const char* name;
  const char* probes;
  std::vector<std::string> log;  // messages only
  FarAddress video;
  bool cga_snow, desqview, netware;
};

// Common opening of the colour machines' logs. It has to stay defined above kProbes: both are
// filled at run time in order of definition, and the table copies these strings.
const std::vector<std::string> kColourStart = {"InitVideo Begin", "Get_Video_Mode Begin",
                                               "Get_Video_Mode End - 3", "EGAVGASystem Begin"};

// Takes the first list by value, so the shared constants stay unchanged and calls can be nested.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Ends the log of the DOS 6.22 rows. The OS/2 rows leave it out, because there the log stops at
// the OS/2 line with no DesqView check.
const std::vector<std::string> kDos622 = {"Detected DOS V6.22", "Checking For DesqView"};

// Rows list the InitVideo messages first and the DetectEnvironment messages after them. In the
// desqview row the expected address is no longer B800:0000 but the one named in the probe text,
// 1A2B:0C0D.
const ProbeCase kProbes[] = {
    {"mono",
     "mono",
     Join({"InitVideo Begin", "Get_Video_Mode Begin", "Get_Video_Mode End - 7",
           "MonoChrome Video Detected", "InitVideo End"},
          kDos622),
     {0xB000, 0},
     false,
     false,
     false},
    {"vga",
     "vga",
     Join(Join(kColourStart, {"VGA Detected", "Color Video Detected", "InitVideo End"}), kDos622),
     {0xB800, 0},
     false,
     false,
     false},
    {"mcga",
     "mcga",
     Join(Join(kColourStart, {"MCGA Detected", "Color Video Detected", "InitVideo End"}), kDos622),
     {0xB800, 0},
     false,
     false,
     false},
    {"ega",
     "ega",
     Join(Join(kColourStart,
               {"EGA Detected", "EGAVGASystem End", "Color Video Detected", "InitVideo End"}),
          kDos622),
     {0xB800, 0},
     false,
     false,
     false},
    {"cga",
     "cga",
     Join(Join(kColourStart, {"EGAVGASystem End", "Color Video Detected", "InitVideo End"}),
          kDos622),
     {0xB800, 0},
     true,
     false,
     false},
    {"os2",
     "vga,os2",
     Join(kColourStart, {"VGA Detected", "Color Video Detected", "InitVideo End",
                         "Detected OS/2 2.10 Dos Session"}),
     {0xB800, 0},
     false,
     false,
     false},
    {"dos5",
     "vga,dos=5.0",
     Join(kColourStart, {"VGA Detected", "Color Video Detected", "InitVideo End",
                         "Detected DOS V5.0", "Checking For DesqView"}),
     {0xB800, 0},
     false,
     false,
     false},
    {"desqview",
     "vga,desqview=1A2B:0C0D",
     Join(Join(Join(kColourStart, {"VGA Detected", "Color Video Detected", "InitVideo End"}),
               kDos622),
          {"\xfe Using DesqView video address ", "Using DesqView video address 1A2B:0C0D"}),
     {0x1A2B, 0x0C0D},
     false,
     true,
     false},
    {"netware",
     "vga,netware",
     Join(Join(kColourStart, {"VGA Detected", "Color Video Detected", "InitVideo End"}), kDos622),
     {0xB800, 0},
     false,
     false,
     true},
    {"os2_netware",
     "vga,os2,netware",
     Join(kColourStart, {"VGA Detected", "Color Video Detected", "InitVideo End",
                         "Detected OS/2 2.10 Dos Session"}),
     {0xB800, 0},
     false,
     false,
     true},
};

class ProbeTest : public StartupTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, LogLinesAndFields) {
  const ProbeCase& c = GetParam();
  HostSetProbes(c.probes);
  HostUseAnonymousImage();  // a monochrome probe boots a monochrome PC
  // Start() is not called here, so the directory and node that lead the log to DEBUG001.QND in the
  // temporary directory are set by hand.
  Session.ProgramDir = (dir_ + "/").c_str();
  Session.NodeNumber = "001";
  Kit.DebugLog = true;
  // The address is cleared and each flag set to the opposite of the expected value, so a probe
  // that leaves a field alone fails even where false is expected.
  Environment.VideoBuffer = {0, 0};
  Environment.CgaSnow = !c.cga_snow;
  Environment.DesqviewPresent = !c.desqview;
  Environment.NetwareShell = !c.netware;
  InitVideo();
  DetectEnvironment();
  std::vector<std::string> messages;
  // Cuts off the date and time. KitLine with an empty message is 27 characters long, and since the
  // stamp has a fixed width that length fits every line, whatever its time.
  for (const std::string& line : Log())
    messages.push_back(line.substr(KitLine("14:05:09.33", "").size()));
  EXPECT_EQ(messages, c.log);
  EXPECT_EQ(Environment.VideoBuffer.segment, c.video.segment);
  EXPECT_EQ(Environment.VideoBuffer.offset, c.video.offset);
  EXPECT_EQ(Environment.CgaSnow, c.cga_snow);
  EXPECT_EQ(Environment.DesqviewPresent, c.desqview);
  EXPECT_EQ(Environment.NetwareShell, c.netware);

  // Direct writes go to the buffer found.
  FastWrite(1, 1, 0x1E, "Vk");
  // Real-mode address: segment times 16 plus offset. 1A2B:0C0D gives 0x1A2B0 + 0x0C0D = 0x1AEBD.
  // Each screen cell is a character byte followed by its attribute, so the second letter lies two
  // bytes on.
  const uint32_t cell = c.video.segment * 16u + c.video.offset;
  EXPECT_EQ(Pc().Byte(cell), 'V');
  EXPECT_EQ(Pc().Byte(cell + 1), 0x1E);
  EXPECT_EQ(Pc().Byte(cell + 2), 'k');
}

INSTANTIATE_TEST_SUITE_P(Machines, ProbeTest, ::testing::ValuesIn(kProbes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, ReleaseTimeSliceEndsInTheIdleWait) {
  // Under the manual clock the idle wait moves on to the next second.
  for (const char* probes : {"vga", "vga,dos=3.30", "vga,os2", "vga,desqview=B800:0000"}) {
    HostSetProbes(probes);
    DetectEnvironment();
    DosTime before = GetTime();
    ReleaseTimeSlice();
    DosTime after = GetTime();
    // Modulo 60 covers a wait that starts in second 59. Each round goes on from the time the one
    // before left, as the clock is not set back.
    EXPECT_EQ(after.second, (before.second + 1) % 60) << probes;
    EXPECT_EQ(after.hundredths, 0) << probes;
  }
}

// A door directory holding a link to the program: the log goes beside the
// link, not beside the program.
TEST_F(StartupTest, AProgramStartedThroughALinkLogsInTheLinksDirectory) {
  std::string program = (support::BuildDir() / "testprograms/kit_startup_probe").string();
  ASSERT_TRUE(std::filesystem::exists(program));
  std::filesystem::create_directories(dir_ + "/door");
  std::filesystem::create_symlink(program, dir_ + "/door/vok");

  std::vector<std::string> env_text = {"VOK_PC=" + dir_ + "/pc.img", "VOK_LOCAL=off",
                                       "VOK_CLOCK_RATE=1000"};
  // Holds pointers into the strings of env_text, so that list must be complete before this loop
  // and must live until the spawn. The null pointer marks the end.
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string path = dir_ + "/door/vok";
  std::string param = "/debug";
  char* argv[] = {path.data(), param.data(), nullptr};
  pid_t pid;
  // The child sees just the three variables above, nothing inherited from the test run.
  // posix_spawn returns the error number itself, so zero means started.
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, env.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status below has a meaning only if the child ended by itself and not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::vector<std::string> log = CrLfLines(ReadFile(dir_ + "/door/DEBUG001.QND"));
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Quendo Unit Initialization Complete"), std::string::npos);
  // Also fails if a log from some other run lies beside the real program.
  EXPECT_FALSE(std::filesystem::exists(support::BuildDir() / "testprograms/DEBUG001.QND"));
}

}  // namespace
