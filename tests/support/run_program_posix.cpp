/*
 * Starts a program with fork and execv, with stdin on /dev/null and stdout and stderr on two
 * tmpfile files that the child shares with the parent, then waits for it and reads both files back
 * from their start. A close-on-exec pipe tells a failed start apart from a run: a successful execv
 * closes the child's write end, so the parent reads nothing, while a failed setup step writes its
 * errno there.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zentavo::test {

namespace {

// Everything in the file `fd` from its start.
std::string ReadBack(int fd) {
    std::string text;
    // The child's writes moved the shared file offset to the end, so reading starts again at byte
    // 0.
    if (lseek(fd, 0, SEEK_SET) != 0) return text;
    char buffer[65536];
    // Zero means end of file. An interrupted read is retried, and any other error keeps what was
    // read so far.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
    ProgramRun run;
    FILE* const out = std::tmpfile();
    FILE* const err = std::tmpfile();
    int report[2] = {-1, -1};  // the child's errno when it cannot start the program
    // With O_CLOEXEC a successful execv closes the write end in the child, so the parent's read
    // below returns 0 bytes.
    if (out == nullptr || err == nullptr || pipe2(report, O_CLOEXEC) != 0) {
        run.failure = "cannot capture the output: " + std::string(std::strerror(errno));
        if (out != nullptr) std::fclose(out);
        if (err != nullptr) std::fclose(err);
        return run;
    }
    // argv[0] is the path itself; execv takes non-const pointers, and the strings stay alive until
    // the call.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        if (in >= 0 && dup2(in, STDIN_FILENO) >= 0 && dup2(fileno(out), STDOUT_FILENO) >= 0 &&
            dup2(fileno(err), STDERR_FILENO) >= 0 && chdir(cwd.c_str()) == 0) {
            // As a shell starts a program in the foreground, whatever the test runner had.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            signal(SIGHUP, SIG_DFL);
            execv(program.c_str(), argv.data());
        }
        // Reached when a dup2, chdir or execv fails; errno still holds that step's reason.
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        // _exit, so that atexit handlers and stdio buffers copied from the parent do not run or
        // flush in the child.
        _exit(127);
    }
    // The parent must drop its own copy of the write end, or the read below would never see end of
    // file.
    close(report[1]);
    if (child < 0) {
        run.failure = "cannot start " + program + ": " + std::strerror(errno);
    } else {
        int error = 0;
        ssize_t got;
        // Blocks until exec succeeds (0 bytes) or the child reports an errno.
        while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A whole errno means the program never started, so the child's exit status 127 is not
        // reported.
        if (got == sizeof error) {
            run.failure = "cannot start " + program + " in " + cwd + ": " + std::strerror(error);
        } else if (WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
        } else {
            run.failure = program + " ended by signal " + std::to_string(WTERMSIG(status));
        }
        // The files are read back in every case where fork succeeded, so a program ended by a
        // signal still leaves its output.
        run.out = ReadBack(fileno(out));
        run.err = ReadBack(fileno(err));
    }
    close(report[0]);
    std::fclose(out);
    std::fclose(err);
    return run;
}

// On POSIX text mode writes "\n" unchanged, so there is nothing to convert.
std::string TextModeLines(std::string text) { return text; }

void SetEnvironment(const std::string& name, const char* value) {
    if (value != nullptr) {
        // The 1 replaces a value that is already set.
        setenv(name.c_str(), value, 1);
    } else {
        unsetenv(name.c_str());
    }
}

}  // namespace zentavo::test
