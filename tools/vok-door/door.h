// vok-door: the one command a board runs for a door call on a node. The
// pieces of a call: the node's settings, the drop file as the board wrote
// it, the directory the door runs on, the caller's line, the prompt, the
// node's machine image; then the run of vok and its log line.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/drop_files.h"

using doorkit::DropFileFault;
using doorkit::DropFileForm;
using doorkit::DropFileLines;
using doorkit::DropFileRecord;
using doorkit::DropLineKind;
using doorkit::DropText;
using doorkit::kDropFormUnknown;

// Exit code when the node's set-up is wrong and nothing was started.
constexpr int kExitSetUpWrong = 10;
// Exit code when another door runs on the node's image (nothing touched).
constexpr int kExitAnotherDoorRuns = 11;

// The per-node settings file door.conf (keys in settings.cpp).
struct NodeSettings {
  std::string prompts;                // directory where prompt names are looked up
  std::string charset;                // VOK_CHARSET for vok; empty: leave it
  std::vector<std::string> switches;  // added behind the command line's
  bool raw_socket = false;            // an inherited socket carries raw bytes
};

// One check's outcome: what it looked at, ok or not, and what it found or
// what to fix.
struct Check {
  std::string name;
  bool ok;
  std::string text;
};

struct DoorCall {
  // From the command line.
  bool check_only = false;
  std::string node;
  std::string drop;
  std::string line;
  std::vector<std::string> vok_args;  // the prompt and vok's switches

  // Found by the checks, in order.
  std::string home;  // $VOK_NODES/nodeNODE
  NodeSettings settings;
  std::string drop_dir;   // the board's directory of the drop file
  std::string drop_path;  // the drop file itself
  DropFileForm form = kDropFormUnknown;
  DropFileRecord record = {};
  std::string drop_bytes;     // the file as the board wrote it
  std::string run_dir;        // RA: the directory vok runs on
  bool board_dir = false;     // run_dir is the board's (its EXITINFO.BBS)
  std::string dorinfo_write;  // the dorinfo1.def to write and remove; empty: none
  std::string exitinfo_note;  // the EXITINFO.BBS layout found
  std::string fossil;         // FOSSIL for vok; empty: a local call
  std::string prompt_shown;   // the prompt as the log names it
  std::string image;          // home/pc.img
  std::string vok;            // the vok program

  std::vector<Check> checks;
  bool Failed() const;
  // Records a check; returns whether it was ok.
  bool Note(const std::string& name, bool ok, const std::string& text);
};

// The checks, in this order; each returns false when a call cannot go on.
bool CheckNode(DoorCall& call);
bool CheckSettings(DoorCall& call);
bool CheckDropFile(DoorCall& call);
bool CheckRunDirectory(DoorCall& call);
bool CheckLine(DoorCall& call);
bool CheckPrompt(DoorCall& call);
bool CheckImage(DoorCall& call);
bool CheckProgram(DoorCall& call);

// door.conf: reads `path` (a missing file is no settings at all).
bool ReadNodeSettings(const std::string& path, NodeSettings* settings, std::string* error);
extern const char kSettingsHelp[];

// The node's image, worked on in a child process so that a refused image
// ends the child, not vok-door. Each returns false with the host's reason.
bool ImageAcceptable(const std::string& image, bool create, std::string* why);
bool EmptyKeyboardBuffer(const std::string& image, std::string* why);
// The keystrokes pending, as the board's prompt would read them; untouched.
bool PendingAnswer(const std::string& image, std::string* answer, std::string* why);
// The process of a door (vok) running on the image now, 0 when none is.
pid_t DoorRunningOn(const std::string& image);
// Whether brux is resident on the image: its mark in the mailbox and a
// live resident process.
bool KeeperResident(const std::string& image);

// The dorinfo1.def vok reads for the call: the board's own bytes for a
// DORINFO file, else one written from the record.
std::string DorinfoToWrite(const DoorCall& call);
// Prepares run_dir (dorinfo1.def, an empty EXITINFO.BBS in the node's own
// run directory); false with the reason.
bool PrepareRunDirectory(const DoorCall& call, std::string* why);
// Removes what PrepareRunDirectory wrote into the board's directory.
void TidyRunDirectory(const DoorCall& call);
// Whether `path` is the dorinfo1.def a run of this node wrote into a
// board's directory and has not removed (a killed run, or one running).
bool LeftByAnEarlierCall(const std::string& home, const std::string& path);
// Takes away a dorinfo1.def a killed run left in a board's directory.
void RemoveLeftDorinfo(const std::string& home);

// Starts vok for the call with vok's standard error on `log_fd`, forwards
// the hang-up signals, waits; returns its exit code (1 when a signal ended
// it), or -1 with `why` when it could not be started.
int RunVok(const DoorCall& call, int log_fd, std::string* why);

// The board's record back after a run that did not end with 0.
std::string RecoverRecord(const std::string& dir, bool* ok);

// The node's log vok.log: one line per call.
int OpenLog(const std::string& home);
std::string LogLine(const DoorCall& call, int code, const std::string& meaning,
                    const std::string& answer, double seconds);
std::string PrintableAnswer(const std::string& bytes);
const char* ExitMeaning(int code);

// Small host helpers.
std::string Concat(std::initializer_list<std::string_view> parts);
bool IsDirectory(const std::string& path);
bool IsWritableDirectory(const std::string& path);
// The entry of `dir` named `name` without regard to case (exact spelling
// first); empty when there is none.
std::string FindInDirectory(const std::string& dir, const std::string& name);
bool ReadWhole(const std::string& path, std::string* bytes, std::string* why);
// Writes a file whole under a temporary name and renames it into place.
bool WriteWhole(const std::string& path, const std::string& bytes, std::string* why);
std::string ParentOf(const std::string& path);
std::string BaseName(const std::string& path);
std::string Errno();
