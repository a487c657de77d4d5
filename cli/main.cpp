// zentavo-shrink: the batch of one drop, from the command line.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "batch/batch_run.h"
#include "batch/command_line_path.h"
#include "batch/mark_file.h"
#include "jpeg/copy_settings.h"
#include "platform/file_system.h"
#include "platform/path_syntax.h"
#include "cli/platform.h"
#include "scale/scale_kernels.h"
#include "batch/start_arguments.h"

namespace {

using cli::Stream;

const char kUsage[] =
    "Usage: zentavo-shrink [--max-side TEXT] [--quality Q] [--max-kb N] [--copyright TEXT] [--jobs N]\n"
    "                      [--max-memory MB] [--watermark FILE [--watermark-place NAME]\n"
    "                      [--watermark-size PERCENT] [--watermark-opacity PERCENT]] [--force] PATH...\n"
    "\n"
    "Makes reduced copies of the JPEG files among PATH... (folders are walked recursively), as if\n"
    "PATH... were dropped on the window in this order. A folder named after the maximum side is\n"
    "created beside the first PATH (one per size when several are given, each from the same\n"
    "decode of every photo); it mirrors the folders and holds the copies. A copy keeps the\n"
    "dates of its source; one left by an earlier run is kept when its source and the settings are\n"
    "unchanged, and made again otherwise. A copy keeps the colour profile and, from the EXIF, IPTC\n"
    "and XMP of its source, only the photographer's name, credit, contact and copyright, and the\n"
    "colour space (an Adobe RGB photo without a profile gets one); nothing else (no GPS, camera,\n"
    "dates, captions or thumbnail).\n"
    "\n"
    "  --max-side TEXT  maximum side in pixels (default \"1000\"); 0 writes nothing. Several\n"
    "                   sizes separated by commas (\"800,1200\"; the full-width comma too) make\n"
    "                   one folder each; full-width digits count as digits. Digits, commas and\n"
    "                   white space around them only: anything else (\"800px\") is refused\n"
    "  --quality Q      JPEG quality of the copies, 1 to 100 (default 75)\n"
    "  --max-kb N       every copy at most N KiB: the highest quality up to Q that fits, down\n"
    "                   to 25; a copy that does not fit even then is not written and fails\n"
    "  --copyright TEXT copyright notice (EXIF, IPTC and XMP) of every copy whose source has\n"
    "                   none; a source's own notice is kept. At most 128 bytes of UTF-8\n"
    "  --jobs N         pictures converted at once; 0 = one per core (default 0)\n"
    "  --max-memory MB  memory the pictures being decoded may take together, in MiB; a picture\n"
    "                   waits for its share, one that needs more than all of it fails\n"
    "                   (default: a quarter of the memory, at least 512)\n"
    "  --watermark FILE the studio's mark (a PNG, transparency kept, or a JPEG) stamped onto\n"
    "                   every copy after its reduction, at the copy's own size\n"
    "  --watermark-place NAME  top-left, top, top-right, left, centre, right, bottom-left,\n"
    "                   bottom, bottom-right (default; 3 % of the shorter side from the\n"
    "                   edges) or tile (repeated across the picture at an angle)\n"
    "  --watermark-size PERCENT  the mark's longer side in % of the copy's shorter side,\n"
    "                   1 to 100 (default 25)\n"
    "  --watermark-opacity PERCENT  0 to 100 (default 50), times the mark's own alpha\n"
    "  --force          make every copy again, even those already up to date\n"
    "  --help           show this text\n"
    "  --version        show the version and the scaler kernels in use\n"
    "  --               end of the options: every argument after it is a PATH, even one that\n"
    "                   starts with \"-\". Give it before a shell's \"*\", so that a photo named\n"
    "                   like an option is converted, not read as one:\n"
    "                     zentavo-shrink --max-side 800 -- *\n"
    "An option may be given once (twice only with the same value); its value may also follow\n"
    "\"=\" (--max-side=800).\n"
    "\n"
    "Each PATH is made absolute (from the current folder) and lexically normal: \".\" and \"..\"\n"
    "resolved, repeated \"/\" folded, trailing \"/\" removed; symbolic links left alone. So \".\"\n"
    "is the current folder itself, and its copies go beside it. Only a relative PATH needs the\n"
    "current folder: when it cannot be read (it was removed), absolute PATHs still run.\n"
    "A copy belongs to the first source that maps to it on the file system where it lands (names\n"
    "that differ in letter case only are one copy where that file system ignores case); a later\n"
    "source that would share it fails.\n"
    "The walk never enters the run's own output folders; a PATH that is one of them (last run's\n"
    "\"800\" given again at size 800) is refused with exit status 1 before anything is written.\n"
    "Links: a PATH that is a link is followed; inside the walk, a link to a folder is followed only\n"
    "when its target lies inside the same PATH and was not walked yet; any other link to a folder\n"
    "is reported with its target as not followed (and counts as a folder not read).\n"
    "The output folders are printed on stdout, one a line in the order of the sizes, failures as\n"
    "\"path: reason\" on stderr, control characters in names escaped (\\n, \\xHH, \\\\). When\n"
    "stdout cannot be written (a full disk, closed), that is said on stderr and the exit status\n"
    "is 1; the copies made are kept.\n"
    "The first SIGINT, SIGTERM or SIGHUP (on Windows Ctrl-C, Ctrl-Break or closing the console)\n"
    "stops the batch: pictures being converted are finished, no other is begun; the failures so\n"
    "far and a summary follow, and the program ends as that signal or key ends it. A second one\n"
    "ends it at once, after removing the temporary files of the copies being written. Temporary\n"
    "files (\".zentavo-*\") a killed run left in the output folders are removed by the next run.\n"
    "Re-runs make only the copies whose source or settings changed; the others are left as\n"
    "they are (already up to date).\n"
    "Exit status: 0 nothing failed (every image converted or already up to date, every folder\n"
    "read and created); 1 an image failed, or a folder could not be read or created (even when\n"
    "every image was converted), or a PATH does not exist or is an output folder, or stdout\n"
    "could not be written; 2 usage error or nothing to do.\n";

struct Options {
    std::string maxSide = "1000";
    int quality = 75;
    int jobs = 0;
    int maxMemoryMiB = 0;  // 0 = the library's default
    int maxKb = 0;         // 0 = no size limit
    std::string copyright;  // empty = none
    zentavo::MarkSettings mark;  // file empty = no mark
    bool markValues = false;     // a --watermark-* value was given
    std::shared_ptr<const zentavo::Mark> loadedMark;
    bool force = false;
    std::vector<std::string> paths;
};

// `text` with its control characters escaped, so a file name cannot start a line of its own or
// steer the terminal: "\n", "\t", "\r", "\\" for a backslash itself, "\xHH" for other ASCII
// controls and "\u00HH" for the C1 controls of UTF-8; everything else as it is.
std::string Printable(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\\' && zentavo::kPathSeparator != '\\') {
            // On Windows it separates the folders of every path and is never part of a name.
            out += "\\\\";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b < 0x20 || b == 0x7F) {
            out += {'\\', 'x', kHex[b >> 4], kHex[b & 15]};
        } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            const auto c = static_cast<unsigned char>(text[++i]);
            out += {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

// printf to stdout or stderr, through the platform's writer (a console gets the characters).
#if defined(__MINGW32__)
__attribute__((format(gnu_printf, 2, 3)))
#else
__attribute__((format(printf, 2, 3)))
#endif
void Print(Stream stream, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    cli::Write(stream, text);
}

// The first error of a write to stdout, kept for StdoutWritten: the C library may meet it in any
// call that fills its buffer, and later calls change errno.
int stdoutError = 0;

// `text` on stdout.
void PrintOut(const std::string& text) {
    if (const int error = cli::Write(Stream::Out, text); error != 0 && stdoutError == 0) stdoutError = error;
}

// Whether everything printed on stdout (with PrintOut) reached it; when not (a full disk, stdout
// closed), says so on stderr: what was printed there is lost, and the run must not pass for a
// clean one.
bool StdoutWritten() {
    errno = 0;
    if (std::fflush(stdout) != 0 && stdoutError == 0) stdoutError = errno != 0 ? errno : EIO;
    if (stdoutError == 0 && !std::ferror(stdout)) return true;
    Print(Stream::Err, "zentavo-shrink: cannot write to standard output (%s)\n",
          zentavo::ErrnoText(stdoutError != 0 ? stdoutError : EIO).c_str());
    return false;
}

int UsageError(const std::string& message) {
    Print(Stream::Err, "zentavo-shrink: %s\nTry 'zentavo-shrink --help'.\n", Printable(message).c_str());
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

// Returns -1 when the options were parsed, else the exit status.
int ParseArgs(int argc, char** argv, Options* options) {
    const zentavo::Arguments read = zentavo::ReadArguments(
        argc, argv,
        {.valued = {"--max-side", "--quality", "--jobs", "--max-memory", "--max-kb", "--copyright", "--watermark",
                    "--watermark-place", "--watermark-size", "--watermark-opacity"},
         .flags = {"--help", "-h", "--version", "--force"},
         .sizeLists = {"--max-side"}});
    // In the order given: an option before an unreadable argument still answers.
    for (const auto& [name, value] : read.options) {
        if (name == "--help" || name == "-h") {
            PrintOut(kUsage);
            return StdoutWritten() ? 0 : 1;
        }
        if (name == "--version") {
            // The kernel set, for a support call about an old PC.
            PrintOut(std::string("zentavo-shrink " ZENTAVO_VERSION "\nscaler kernels: ") +
                     zentavo::ActiveScaleKernels().name + "\n");
            return StdoutWritten() ? 0 : 1;
        }
        if (name == "--force") {
            options->force = true;
        } else if (name == "--max-side") {
            options->maxSide = value;
        } else if (name == "--quality" && !ParseInt(value, 1, 100, &options->quality)) {
            return UsageError("--quality must be a whole number from 1 to 100, not '" + value + "'");
        } else if (name == "--jobs" && !ParseInt(value, 0, 4096, &options->jobs)) {
            return UsageError("--jobs must be a whole number from 0 to 4096, not '" + value + "'");
        } else if (name == "--max-kb" && !ParseInt(value, 1, 1 << 30, &options->maxKb)) {
            return UsageError("--max-kb must be a whole number of KiB from 1 to 1073741824, not '" + value + "'");
        } else if (name == "--copyright" && !zentavo::IsCopyrightText(value)) {
            return UsageError("--copyright must be 1 to 128 bytes of UTF-8 text without control characters");
        } else if (name == "--copyright") {
            options->copyright = value;
        } else if (name == "--max-memory" && !ParseInt(value, 1, 1 << 30, &options->maxMemoryMiB)) {
            return UsageError("--max-memory must be a whole number of MiB from 1 to 1073741824, not '" +
                              value + "'");
        } else if (name == "--watermark" && value.empty()) {
            return UsageError("--watermark needs the mark file's path");
        } else if (name == "--watermark") {
            options->mark.file = value;
        } else if (name == "--watermark-place") {
            options->markValues = true;
            if (!zentavo::ParseMarkPlace(value, &options->mark.place)) {
                return UsageError("--watermark-place must be top-left, top, top-right, left, centre, right, "
                                  "bottom-left, bottom, bottom-right or tile, not '" + value + "'");
            }
        } else if (name == "--watermark-size") {
            options->markValues = true;
            if (!zentavo::ParseMarkPercent(value, zentavo::kMinMarkSize, zentavo::kMaxMarkSize,
                                           &options->mark.sizePercent)) {
                return UsageError("--watermark-size must be a whole percentage from 1 to 100, not '" + value + "'");
            }
        } else if (name == "--watermark-opacity") {
            options->markValues = true;
            if (!zentavo::ParseMarkPercent(value, zentavo::kMinMarkOpacity, zentavo::kMaxMarkOpacity,
                                           &options->mark.opacityPercent)) {
                return UsageError("--watermark-opacity must be a whole percentage from 0 to 100, not '" + value +
                                  "'");
            }
        }
    }
    if (!read.error.empty()) return UsageError(read.error);
    options->paths = read.paths;
    if (options->paths.empty()) return UsageError("no PATH given");
    if (options->markValues && options->mark.file.empty()) {
        return UsageError("--watermark-place, --watermark-size and --watermark-opacity need --watermark FILE");
    }
    if (!options->mark.file.empty()) {
        // Read and decoded once, before anything is written; a relative name is taken from the
        // current folder, as a PATH is.
        std::vector<std::string> absolute;
        std::string relative;
        zentavo::MarkSettings settings = options->mark;
        if (zentavo::TypedPathsAsDropped({settings.file}, &absolute, &relative).ok()) settings.file = absolute[0];
        const zentavo::Status status = zentavo::LoadMark(settings, &options->loadedMark);
        if (!status.ok()) return UsageError("--watermark '" + options->mark.file + "': " + status.Reason());
    }
    return -1;
}

// `dropped` (the PATHs `typed` as dropped) without those that name nothing: each of these is
// reported on stderr as typed, so a typing error is not taken for a folder without pictures.
std::vector<std::string> DropMissingPaths(const std::vector<std::string>& typed, std::vector<std::string> dropped) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < dropped.size(); ++i) {
        if (zentavo::NamesNothing(dropped[i])) {
            Print(Stream::Err, "%s: no such file or folder\n", Printable(typed[i]).c_str());
            continue;
        }
        kept.push_back(std::move(dropped[i]));
    }
    return kept;
}

// A bar on stderr while a person is watching it; nothing otherwise.
class ConsoleProgress final : public zentavo::BatchProgress {
public:
    explicit ConsoleProgress(cli::BarStyle style) : style_(style) {}
    void OnStart(std::size_t total) override {
        total_ = total;
        Draw(0);
    }
    void OnImageDone(std::size_t finished, const std::string&, const zentavo::Status&) override {
        Draw(finished);
    }
    // Removes the bar so the lines that follow start clean.
    void Finish() {
        if (drawn_ == 0) return;
        std::string erase = "\r";
        if (style_ == cli::BarStyle::Erase) {
            erase += "\033[K";
        } else {
            erase.append(drawn_, ' ');
            erase += '\r';
        }
        cli::Write(Stream::Err, erase);
        drawn_ = 0;
    }

private:
    // Each drawing is at least as wide as the one before (the count only grows), so it covers it.
    void Draw(std::size_t finished) {
        if (style_ == cli::BarStyle::None || total_ == 0) return;
        const std::size_t width = 40;
        const std::size_t filled = finished * width / total_;
        std::string line = "\r[";
        line.append(filled, '#').append(width - filled, ' ');
        line += "] " + std::to_string(finished) + "/" + std::to_string(total_);
        cli::Write(Stream::Err, line);
        std::fflush(stderr);
        drawn_ = std::max(drawn_, line.size() - 1);
    }

    cli::BarStyle style_;
    std::size_t drawn_ = 0;  // columns the bar takes on its line; 0 when it is not shown
    std::size_t total_ = 0;
};

// ", N source folders not read" and ", N target folders not created", each only when it occurred
// ("1 source folder").
void PrintFolderCounts(const zentavo::BatchResult& result) {
    using zentavo::FailureKind;
    if (const std::size_t n = zentavo::CountOf(result.failures, FailureKind::SourceFolderNotRead); n != 0)
        Print(Stream::Err, ", %zu source folder%s not read", n, n == 1 ? "" : "s");
    if (const std::size_t n = zentavo::CountOf(result.failures, FailureKind::TargetFolderNotCreated); n != 0)
        Print(Stream::Err, ", %zu target folder%s not created", n, n == 1 ? "" : "s");
}

// One line per size, when the sizes differ in what became of their copies (a size limit that
// the large copies miss and the small ones meet): "size 1200: 0 of 2 copies made, ...".
void PrintSizeCounts(const zentavo::BatchResult& result) {
    const auto& counts = result.perSize;
    if (std::all_of(counts.begin(), counts.end(), [&](const auto& c) { return c == counts.front(); })) return;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        Print(Stream::Err, "zentavo-shrink: size %d: %zu of %zu copies made, %zu already up to date, %zu failed\n",
              static_cast<int>(result.maxSides[i]), counts[i].made,
              counts[i].made + counts[i].upToDate + counts[i].failed, counts[i].upToDate, counts[i].failed);
    }
}

void PrintOutputRoots(const zentavo::BatchResult& result) {
    for (const std::string& root : result.outputRoots) PrintOut(Printable(root) + "\n");
}

}  // namespace

int cli::RunCommandLine(int argc, char** argv) {
    Options options;
    if (const int status = ParseArgs(argc, argv, &options); status >= 0) return status;

    std::vector<std::string> asDropped;
    std::string relative;
    if (const zentavo::Status status = zentavo::TypedPathsAsDropped(options.paths, &asDropped, &relative);
        !status.ok()) {
        Print(Stream::Err,
              "zentavo-shrink: cannot read the current folder (%s), so the relative PATH '%s' names "
              "nothing; give it as an absolute path; nothing written\n",
              status.detail.c_str(), Printable(relative).c_str());
        return 2;
    }
    const std::size_t named = options.paths.size();
    const std::vector<std::string> dropped = DropMissingPaths(options.paths, std::move(asDropped));
    if (dropped.empty()) {
        Print(Stream::Err, "zentavo-shrink: none of the PATHs exists; nothing written\n");
        return 2;
    }
    const bool someMissing = dropped.size() != named;

    const std::stop_token stop = cli::InstallStopSource();
    ConsoleProgress progress(cli::ProgressBarStyle());
    const zentavo::BatchResult result = zentavo::RunBatch(
        dropped, options.maxSide, progress,
        {.copy = {.quality = options.quality, .maxKb = options.maxKb, .copyright = options.copyright},
         .jobs = options.jobs,
         .force = options.force,
         .stop = stop,
         .maxMemory = std::uint64_t(options.maxMemoryMiB) << 20,
         .mark = options.loadedMark});
    const int stopSignal = cli::SettleStop();
    progress.Finish();

    // All failures at the end, in a fixed order (folders, then images in list order), so runs
    // with several workers print the same text.
    for (const zentavo::BatchFailure& failure : result.failures) {
        Print(Stream::Err, "%s: %s\n", Printable(failure.path).c_str(), Printable(failure.status.Reason()).c_str());
    }
    if (stopSignal != 0) {
        Print(Stream::Err,
              "zentavo-shrink: stopped: %zu of %zu images converted, %zu not started, %zu already up to "
              "date, %zu failed",
              result.converted, result.imagesFound, result.notStarted, result.upToDate, result.failed);
        PrintFolderCounts(result);
        Print(Stream::Err, "\n");
        PrintOutputRoots(result);
        StdoutWritten();  // ending the process by the signal would drop what is still buffered
        std::fflush(nullptr);
        cli::EndByStop(stopSignal);
    }
    switch (result.outcome) {
        case zentavo::BatchOutcome::NoImages:
            Print(Stream::Err, "zentavo-shrink: no JPEG files (.jpg, .jpeg) found; nothing written\n");
            return 2;
        case zentavo::BatchOutcome::MaxSideNotPositive:
            Print(Stream::Err, "zentavo-shrink: maximum side '%s' reads as %d; it must be above 0; nothing written\n",
                  Printable(options.maxSide).c_str(), static_cast<int>(result.maxSide));
            return 2;
        case zentavo::BatchOutcome::DroppedIsOutput:
            Print(Stream::Err,
                  "zentavo-shrink: %s is the output folder of this size itself: its copies would go into "
                  "it; give the folder that holds the photos, or another size; nothing written\n",
                  Printable(result.droppedOutput).c_str());
            return 1;
        case zentavo::BatchOutcome::Ran:
            break;
    }
    Print(Stream::Err, "zentavo-shrink: %zu of %zu images converted, %zu already up to date, %zu failed",
          result.converted, result.imagesFound, result.upToDate, result.failed);
    PrintFolderCounts(result);
    Print(Stream::Err, "\n");
    PrintSizeCounts(result);
    PrintOutputRoots(result);
    // A folder not read or not created fails the run too: its images are missing from the copy;
    // so does a named PATH that does not exist, and output folders whose names were lost.
    const bool printed = StdoutWritten();
    return result.failures.empty() && !someMissing && printed ? 0 : 1;
}
