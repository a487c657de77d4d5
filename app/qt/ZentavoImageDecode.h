// The application object: starts the main dialog and ends the program when it closes.
#pragma once

#include <optional>
#include <string>
#include <vector>

// What the command line asks of the start: `ZentavoImageDecode [--max-side TEXT] [PATH...]`.
struct StartRequest {
    std::optional<std::string> maxSide;  // text for the size box; none keeps "1000"
    std::vector<std::string> paths;      // one drop, run at once, as the drop would name them
};

class CZentavoImageDecodeApp {
public:
    // Prints the usage on stdout and returns true when the arguments hold --help or -h (before
    // any "--"). Needs no QApplication, so it works without a display.
    static bool PrintHelpIfAsked(int argc, char** argv);

    // Reads the arguments left after QApplication took its own (argv[1] on). PATHs are read as
    // zentavo-shrink reads them: made absolute against `cwd` (empty: not readable, and then a
    // relative PATH is refused) and lexically normal. Whether they exist is looked at when the
    // dialog takes them (a missing one is named in its status line).
    // Returns -1 and stores the request when the program should start, else 2 after printing a
    // usage error on stderr.
    int ParseCommandLine(int argc, char** argv, const std::string& cwd);

    // Needs a QApplication. Shows the main dialog modally, with the size box text and the drop
    // of the stored request (none: the dialog starts as always) and, once it has closed,
    // returns false: the program then ends without running an event loop of its own.
    // Several copies of the program may run side by side.
    bool InitInstance();

    // The request InitInstance uses; tests set it directly.
    StartRequest m_start;
};

// The one application object of the process.
extern CZentavoImageDecodeApp theApp;
