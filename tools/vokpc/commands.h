// The commands of vokpc, the tool to look at and prepare a virtual PC. Each
// takes the arguments after its name and returns the exit code.
#pragma once

#include <string>
#include <vector>

using Arguments = std::vector<std::string>;

// Exit codes: 0 done, 1 failed (a missing or refused image, a file that
// cannot be read or written), 2 bad arguments.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int AnswerCommand(const Arguments& args);
int KeysCommand(const Arguments& args);
int DumpCommand(const Arguments& args);
int TypeCommand(const Arguments& args);
int ResetCommand(const Arguments& args);
int ViewCommand(const Arguments& args);
int MailboxCommand(const Arguments& args);
int SetModeCommand(const Arguments& args);
int PeekCommand(const Arguments& args);
int PokeCommand(const Arguments& args);
int RecoverCommand(const Arguments& args);

// A message on stderr, "vokpc: " first; returns `code`.
int Fail(int code, const std::string& message);
