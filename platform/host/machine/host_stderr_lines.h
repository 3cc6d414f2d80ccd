// The sysop's lines on standard error and the program's end report.
#pragma once

// Lines for the sysop on standard error, "<program>: " first: at once, or
// after the live view is taken down while one is shown; never when
// standard error is the caller's line.
void HostReportLine(const char* text);
// Notes what standard error is at the program's start: only that file gets
// the lines (a descriptor 2 that was closed and taken by a file the program
// opened later gets none).
void HostRememberStandardError();
// The program ends by a run-time error: an exit code of that number is a
// DOS error number, whatever the program's own codes mean.
void HostNoteRunError(int code);
// The end of the program: the lines held back, and for a non-zero code a
// line saying what it means. Runs once, after the host clean-ups.
void HostReportEnd(int exit_code);
