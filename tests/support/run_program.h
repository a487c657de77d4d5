// Runs a program as a user runs it from a console, with its output captured, on every platform.
#pragma once

#include <string>
#include <vector>

namespace zentavo::test {

struct ProgramRun {
    // The program's exit status (on Windows the whole 32-bit code, e.g. 0xC000013A after
    // Ctrl-C); -1 when it could not be started or did not exit by itself (ended by a signal).
    int exitCode = -1;
    std::string out;  // what it wrote to stdout, byte for byte
    std::string err;  // what it wrote to stderr, byte for byte
    // Why it could not be started (with the system's reason), or how it ended when it did not
    // exit by itself; empty when it ran and exited.
    std::string failure;
};

// Starts `program` (a path, not looked up in PATH) with the arguments `args` in the folder `cwd`,
// waits for it to end and returns its exit status and what it wrote. Paths and arguments are
// UTF-8; every argument arrives as one argv entry exactly as given, spaces, quotes, backslashes,
// line breaks and empty ones included (on Windows they are quoted for the C runtime's parsing of
// the command line and passed as UTF-16, with no shell in between). stdin reads nothing; stdout
// and stderr go to temporary files of their own, so neither is a terminal, and are read back once
// the program has ended. On Windows the C runtime writes "\r\n" for "\n" in text mode: `out` and
// `err` hold what it wrote. An argument that is not valid UTF-8 cannot be passed to a Windows
// program: the run then fails without starting it. The environment is this process's.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd);

// `text` as a program wrote it in the C runtime's text mode, read with "\n" line ends as on Linux:
// on Windows every "\r\n" becomes "\n"; elsewhere it is returned as it is.
std::string TextModeLines(std::string text);

// Sets the environment variable `name` of this process to `value`, or removes it when `value` is
// nullptr, so that programs started afterwards see it.
void SetEnvironment(const std::string& name, const char* value);

}  // namespace zentavo::test
