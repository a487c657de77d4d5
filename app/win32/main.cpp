// Entry point of the Windows program: `ZentavoImageDecode.exe [--max-side TEXT] [PATH...]`.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "win32/ZentavoImageDecodeDlg.h"
#include "batch/command_line_path.h"
#include "shared/dialog_texts.h"
#include "win32/drop_server.h"
#include "batch/start_arguments.h"
#include "platform/windows_text.h"

namespace {

const char kUsage[] =
    "Usage: ZentavoImageDecode [--max-side TEXT] [PATH...]\n"
    "\n"
    "Opens the window. With PATH... (folders or JPEG files) it at once runs them as one drop,\n"
    "in this order; a relative PATH is taken from the current folder.\n"
    "Started by COM with -Embedding (Explorer's menu entries, --max-side 800, 1000 or 1200), it\n"
    "waits for Explorer's selection and runs it as one drop.\n"
    "\n"
    "  --max-side TEXT  size for the size box before anything runs (default \"1000\"): digits, or\n"
    "                   several sizes separated by commas (\"800,1200\"); anything else is refused\n"
    "  --help           show this text\n"
    "  --               end of the options: every argument after it is a PATH, even one that\n"
    "                   starts with \"-\"\n"
    "An option may be given once (twice only with the same value).\n";

// A program without a console shows what it has to say in a message box.
int Tell(const std::string& text, UINT icon, int status) {
    MessageBoxW(nullptr, zentavo::WideFromUtf8(text).c_str(), zentavo::WideFromUtf8(ZT_CAPTION).c_str(),
                MB_OK | icon);
    return status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** wideArgv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> args;
    bool embedding = false;  // started by COM for a menu entry: it appends this to the entry's arguments
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && (lstrcmpiW(wideArgv[i], L"-Embedding") == 0 || lstrcmpiW(wideArgv[i], L"/Embedding") == 0)) {
            embedding = true;
            continue;
        }
        args.push_back(zentavo::Utf8FromWide(wideArgv[i]));
    }
    argc = static_cast<int>(args.size());
    LocalFree(wideArgv);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());

    const zentavo::Arguments read =
        zentavo::ReadArguments(argc, argv.data(),
                               {.valued = {"--max-side"}, .flags = {"--help", "-h"}, .sizeLists = {"--max-side"}});
    std::optional<std::string> maxSide;
    for (const auto& [name, value] : read.options) {
        if (name == "--help" || name == "-h") return Tell(kUsage, MB_ICONINFORMATION, 0);
        maxSide = value;
    }
    if (!read.error.empty()) return Tell("ZentavoImageDecode: " + read.error + "\n\n" + kUsage, MB_ICONERROR, 2);

    std::vector<std::string> paths, unread;
    if (embedding) {
        // The selection comes through Drop, whole, as one data object; the window shows it once
        // Drop has returned. A server whose client went away without a Drop ends quietly.
        std::string error;
        std::optional<DroppedSelection> selection = ServeDropTarget(maxSide.value_or(""), &error);
        if (!error.empty()) return Tell("ZentavoImageDecode: " + error, MB_ICONERROR, 2);
        if (!selection) return 0;
        paths = std::move(selection->paths);
        unread = std::move(selection->unread);
    } else if (std::string relative; !zentavo::TypedPathsAsDropped(read.paths, &paths, &relative).ok()) {
        // Only a relative PATH needs the current folder.
        return Tell("ZentavoImageDecode: cannot read the current folder, so the relative PATH '" + relative +
                        "' names nothing",
                    MB_ICONERROR, 2);
    }

    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES | ICC_LINK_CLASS};
    InitCommonControlsEx(&controls);
    CZentavoImageDecodeDlg::DoModal(instance, maxSide, std::move(paths), std::move(unread));
    return 0;
}
