#include "win32/gather.h"

#include <windows.h>

#include <cstdint>
#include <functional>

#include "platform/windows_text.h"

namespace {

const wchar_t kGatherClass[] = L"ZentavoImageDecode.Gather";
constexpr UINT_PTR kQuietTimer = 1;
// Explorer starts the processes of one selection within moments of each other; a pause this long
// ends the selection.
constexpr UINT kQuietMs = 1500;
constexpr int kFindTries = 40;  // 2 s for the first process to open its window
constexpr ULONG_PTR kPathsMagic = 0x5A445250;  // tags our WM_COPYDATA

// Processes of one selection share the size text: a key per text keeps two entries apart.
std::wstring KeyFor(const std::string& sizeText) {
    return L"ZentavoImageDecode.Gather." + std::to_wstring(std::hash<std::string>{}(sizeText));
}

// The paths as one block: each followed by a zero byte.
std::string Pack(const std::vector<std::string>& paths) {
    std::string block;
    for (const std::string& p : paths) block.append(p).push_back('\0');
    return block;
}

void Unpack(const char* data, std::size_t size, std::vector<std::string>* paths) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != '\0') continue;
        if (i > start) paths->emplace_back(data + start, i - start);
        start = i + 1;
    }
}

struct Gathering {
    std::vector<std::string>* paths;
    bool open = true;  // false once the quiet pause ended it: later hand-overs are refused
};

LRESULT CALLBACK GatherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* gathering = reinterpret_cast<Gathering*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_COPYDATA && gathering) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (!gathering->open || copy->dwData != kPathsMagic) return FALSE;
        Unpack(static_cast<const char*>(copy->lpData), copy->cbData, gathering->paths);
        SetTimer(window, kQuietTimer, kQuietMs, nullptr);  // starts the pause again
        return TRUE;
    }
    if (message == WM_TIMER && wParam == kQuietTimer && gathering) {
        KillTimer(window, kQuietTimer);
        gathering->open = false;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool HandOver(const std::wstring& key, const std::vector<std::string>& paths) {
    const std::string block = Pack(paths);
    COPYDATASTRUCT copy{kPathsMagic, static_cast<DWORD>(block.size()), const_cast<char*>(block.data())};
    for (int i = 0; i < kFindTries; ++i) {
        if (const HWND gatherer = FindWindowExW(HWND_MESSAGE, nullptr, kGatherClass, key.c_str())) {
            DWORD_PTR accepted = FALSE;
            if (SendMessageTimeoutW(gatherer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_NORMAL,
                                    5000, &accepted) &&
                accepted)
                return true;
            return false;  // it has stopped gathering: this process opens a window of its own
        }
        Sleep(50);
    }
    return false;
}

}  // namespace

bool HandOverOrGather(const std::string& sizeText, std::vector<std::string>* paths) {
    const std::wstring key = KeyFor(sizeText);
    const HANDLE first = CreateMutexW(nullptr, TRUE, (L"Local\\" + key).c_str());
    if (first && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(first);
        if (HandOver(key, *paths)) return true;
        return false;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = GatherProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kGatherClass;
    RegisterClassW(&windowClass);
    Gathering gathering{paths};
    const HWND window = CreateWindowExW(0, kGatherClass, key.c_str(), 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        instance, nullptr);
    if (window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&gathering));
        SetTimer(window, kQuietTimer, kQuietMs, nullptr);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    }
    // The name goes first, so a process that starts from now on opens a window of its own.
    if (first) CloseHandle(first);
    if (window) DestroyWindow(window);
    return false;
}
