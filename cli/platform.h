// What the command line needs of the system beyond the core: its entry point, the console, and
// the stop requests from outside. POSIX bodies in platform_posix.cpp, Windows ones in
// platform_windows.cpp.
#pragma once

#include <stop_token>
#include <string_view>

namespace cli {

// The program proper, with its arguments in UTF-8; the platform's entry point calls it.
int RunCommandLine(int argc, char** argv);

enum class Stream { Out, Err };

// Writes UTF-8 text to stdout or stderr so that it reads as written: to a file or a pipe as its
// bytes, to a console as the characters (on Windows as UTF-16, whatever its code page). Returns 0,
// or the errno of a write that failed (a full disk, a closed stream); the C library may report
// the failure of earlier buffered text only here or at the next flush.
int Write(Stream stream, std::string_view text);

// How the progress bar on stderr may redraw its line.
enum class BarStyle {
    None,       // stderr is no terminal a person watches: no bar
    Erase,      // "\r" returns to the line's start and "\033[K" erases the rest of it
    Overwrite,  // only "\r": what the bar drew is covered with spaces
};
BarStyle ProgressBarStyle();

// Turns the first stop request from outside into a stop of the batch: SIGINT, SIGTERM or SIGHUP,
// and on Windows Ctrl-C, Ctrl-Break or closing the console. Call once, before any other thread
// exists. A second request, or one after SettleStop, ends the process at once, once the
// temporary files of the copies being written are removed (FileSystem::AbandonWrites).
std::stop_token InstallStopSource();

// Called once the batch has returned: from now on any request ends the process at once. Returns
// the request that stopped the batch (a signal number, or the console event plus one), or 0.
int SettleStop();

// Ends the process the way `request` (from SettleStop) ends a program that does not catch it:
// by the signal on POSIX, with STATUS_CONTROL_C_EXIT on Windows. Flush the output first.
[[noreturn]] void EndByStop(int request);

}  // namespace cli
