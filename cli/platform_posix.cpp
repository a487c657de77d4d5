#include "cli/platform.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/file_system.h"

namespace cli {

namespace {

// The signals are blocked in every thread and taken by one watcher thread with sigwait, so
// nothing runs in a signal handler.
struct SignalStop {
    sigset_t set;
    std::stop_source source;
    std::mutex mutex;
    int signal = 0;
    bool settled = false;

    void Watch() {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            std::lock_guard<std::mutex> lock(mutex);
            if (settled || signal != 0) {
                // A second signal, or one after the batch: no hidden half-file stays behind.
                zentavo::SystemFileSystem().AbandonWrites();
                EndByStop(sig);
            }
            signal = sig;
            source.request_stop();
        }
    }
};

// Never destroyed: its watcher thread may still take a signal while the process ends.
SignalStop* const stop = new SignalStop;

}  // namespace

int Write(Stream stream, std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream == Stream::Out ? stdout : stderr) == text.size()) return 0;
    return errno != 0 ? errno : EIO;
}

BarStyle ProgressBarStyle() { return isatty(STDERR_FILENO) != 0 ? BarStyle::Erase : BarStyle::None; }

std::stop_token InstallStopSource() {
    // A signal that was ignored when the program started (a background job) stays ignored.
    sigemptyset(&stop->set);
    // SIGHUP: the terminal window was closed.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) sigaddset(&stop->set, sig);
    }
    if (!sigisemptyset(&stop->set)) {
        pthread_sigmask(SIG_BLOCK, &stop->set, nullptr);
        // Detached: it waits for signals until the process ends.
        std::thread([] { stop->Watch(); }).detach();
    }
    return stop->source.get_token();
}

int SettleStop() {
    std::lock_guard<std::mutex> lock(stop->mutex);
    stop->settled = true;
    return stop->signal;
}

void EndByStop(int sig) {
    // Its default action, as if it had never been caught.
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    _exit(128 + sig);  // not reached: the default action of these signals ends the process
}

}  // namespace cli

int main(int argc, char** argv) { return cli::RunCommandLine(argc, argv); }
