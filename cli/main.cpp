// zentavo-shrink: the batch of one drop, from the command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch_run.h"

namespace {

const char kUsage[] =
    "Usage: zentavo-shrink [--max-side TEXT] [--quality Q] [--jobs N] [--force] PATH...\n"
    "\n"
    "Makes reduced copies of the JPEG files among PATH... (folders are walked recursively), as if\n"
    "PATH... were dropped on the window in this order. A folder named after the maximum side is\n"
    "created beside the first PATH; it mirrors the folders and holds the copies. A copy keeps the\n"
    "dates of its source; one left by an earlier run is kept when its source and the settings are\n"
    "unchanged, and made again otherwise.\n"
    "\n"
    "  --max-side TEXT  maximum side in pixels, read like the size box: leading digits count,\n"
    "                   \"800px\" is 800 (default \"1000\"); 0 or less writes nothing\n"
    "  --quality Q      JPEG quality of the copies, 1 to 100 (default 75)\n"
    "  --jobs N         pictures converted at once; 0 = one per core (default 0)\n"
    "  --force          make every copy again, even those already up to date\n"
    "  --help           show this text\n"
    "  --version        show the version\n"
    "\n"
    "A relative PATH is taken as the current folder + \"/\" + PATH, and trailing \"/\" are\n"
    "removed (\"/\" stays \"/\"); nothing else is normalised, so a PATH ending in \"..\" is refused.\n"
    "The output folder is printed on stdout, failures as \"path: reason\" on stderr.\n"
    "Exit status: 0 nothing failed, 1 some failed, 2 usage error or nothing to do.\n";

struct Options {
    std::string maxSide = "1000";
    int quality = 75;
    int jobs = 0;
    bool force = false;
    std::vector<std::string> paths;
};

int UsageError(const std::string& message) {
    std::fprintf(stderr, "zentavo-shrink: %s\nTry 'zentavo-shrink --help'.\n", message.c_str());
    return 2;
}

// Whole-text decimal integer in [low, high].
bool ParseInt(const std::string& text, int low, int high, int* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

// Makes a path look like one from a drop: absolute, without trailing "/".
std::string AsDropped(std::string path, const std::string& cwd) {
    if (path.empty() || path[0] != '/') path = cwd + "/" + path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Returns -1 when the options were parsed, else the exit status.
int ParseArgs(int argc, char** argv, Options* options) {
    bool onlyPaths = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.empty()) return UsageError("an empty PATH names nothing");
        if (onlyPaths || arg[0] != '-' || arg == "-") {
            options->paths.push_back(arg);
            continue;
        }
        if (arg == "--") { onlyPaths = true; continue; }
        if (arg == "--help" || arg == "-h") { std::fputs(kUsage, stdout); return 0; }
        if (arg == "--version") { std::printf("zentavo-shrink %s\n", ZENTAVO_VERSION); return 0; }
        if (arg == "--force") { options->force = true; continue; }
        std::string name = arg, value;
        const std::size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name != "--max-side" && name != "--quality" && name != "--jobs") {
            return UsageError("unknown option '" + arg + "'");
        }
        if (eq == std::string::npos) {
            if (i + 1 >= argc) return UsageError("option '" + name + "' needs a value");
            value = argv[++i];
        }
        if (name == "--max-side") {
            options->maxSide = value;
        } else if (name == "--quality" && !ParseInt(value, 1, 100, &options->quality)) {
            return UsageError("--quality must be a whole number from 1 to 100, not '" + value + "'");
        } else if (name == "--jobs" && !ParseInt(value, 0, 4096, &options->jobs)) {
            return UsageError("--jobs must be a whole number from 0 to 4096, not '" + value + "'");
        }
    }
    if (options->paths.empty()) return UsageError("no PATH given");
    return -1;
}

// A bar on stderr while a person is watching it; nothing otherwise.
class ConsoleProgress final : public zentavo::BatchProgress {
public:
    explicit ConsoleProgress(bool bar) : bar_(bar) {}
    void OnStart(std::size_t total) override {
        total_ = total;
        Draw(0);
    }
    void OnImageDone(std::size_t finished, const std::string&, const zentavo::Status&) override {
        Draw(finished);
    }
    // Removes the bar so the lines that follow start clean.
    void Finish() {
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    void Draw(std::size_t finished) {
        if (!bar_ || total_ == 0) return;
        const int width = 40;
        const int filled = static_cast<int>(finished * width / total_);
        std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                     std::string(width - filled, ' ').c_str(), finished, total_);
        std::fflush(stderr);
        shown_ = true;
    }

    bool bar_;
    bool shown_ = false;
    std::size_t total_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int status = ParseArgs(argc, argv, &options); status >= 0) return status;

    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            std::fprintf(stderr, "zentavo-shrink: cannot read the current folder: %s\n", std::strerror(errno));
            return 2;
        }
        buffer.resize(buffer.size() * 2);
    }
    const std::string cwd = buffer.data();
    std::vector<std::string> dropped;
    for (const std::string& path : options.paths) dropped.push_back(AsDropped(path, cwd));

    ConsoleProgress progress(isatty(STDERR_FILENO) != 0);
    const zentavo::BatchResult result =
        zentavo::RunBatch(dropped, options.maxSide, progress, {options.quality, options.jobs, options.force});
    progress.Finish();

    // All failures at the end, in a fixed order (folders, then images in list order), so runs
    // with several workers print the same text.
    for (const zentavo::BatchFailure& failure : result.failures) {
        std::fprintf(stderr, "%s: %s\n", failure.path.c_str(), failure.status.Reason().c_str());
    }
    switch (result.outcome) {
        case zentavo::BatchOutcome::NoImages:
            std::fprintf(stderr, "zentavo-shrink: no JPEG files (.jpg, .jpeg) found; nothing written\n");
            return 2;
        case zentavo::BatchOutcome::MaxSideNotPositive:
            std::fprintf(stderr, "zentavo-shrink: maximum side '%s' reads as %d; it must be above 0; nothing written\n",
                         options.maxSide.c_str(), static_cast<int>(result.maxSide));
            return 2;
        case zentavo::BatchOutcome::Ran:
            break;
    }
    const std::size_t imageFailures = result.imagesFound - result.converted - result.upToDate;
    const std::size_t folderFailures = result.failures.size() - imageFailures;
    std::fprintf(stderr, "zentavo-shrink: %zu of %zu images converted, %zu already up to date, %zu failed",
                 result.converted, result.imagesFound, result.upToDate, imageFailures);
    if (folderFailures != 0) std::fprintf(stderr, ", %zu folders not read or created", folderFailures);
    std::fprintf(stderr, "\n");
    std::printf("%s\n", result.outputRoot.c_str());
    return result.failures.empty() ? 0 : 1;
}
