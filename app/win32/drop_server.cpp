#include "win32/drop_server.h"

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>

#include "platform/windows_text.h"

namespace {

// The identifiers the installer writes under Software\Classes\CLSID (packaging/windows/zentavo.nsi).
constexpr CLSID kClass800 = {0x34234089, 0x9140, 0x45AD, {0x8D, 0x80, 0xB3, 0x8D, 0x07, 0xBE, 0x11, 0xB4}};
constexpr CLSID kClass1000 = {0xD1A933BE, 0x7362, 0x420E, {0xA4, 0x73, 0x38, 0xD5, 0xB9, 0x5D, 0x8F, 0x4F}};
constexpr CLSID kClass1200 = {0x3473E1DB, 0x4153, 0x4347, {0xA6, 0x2F, 0xDD, 0xFD, 0xF9, 0xDD, 0xED, 0x7F}};

// A server started by COM whose client never comes (or dies first) ends after this long.
constexpr UINT kNoClientMs = 60000;

struct ServerState {
    LONG liveObjects = 0;
    bool clientCame = false;
    bool serving = false;  // the loop below still waits for the Drop
    std::optional<DroppedSelection> dropped;
};
ServerState g_server;  // one server per process, on the main thread (single-threaded apartment)

void ObjectGone() {
    // Let go without a Drop: nothing to run. (After the Drop a quit would end the window.)
    if (--g_server.liveObjects == 0 && g_server.serving && !g_server.dropped) PostQuitMessage(0);
}

// Every path of CF_HDROP, of any length, in one pass over the block. (DragQueryFileW walks the
// list from its start for each index: for a shoot of thousands of photos that is seconds, and
// Explorer waits for Drop.) The block comes from another process: nothing is read past its end.
void ReadPaths(IDataObject* data, std::vector<std::string>* paths) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return;
    const SIZE_T size = GlobalSize(medium.hGlobal);
    const auto* block = static_cast<const BYTE*>(GlobalLock(medium.hGlobal));
    const auto* header = reinterpret_cast<const DROPFILES*>(block);
    if (block && size >= sizeof(DROPFILES) && header->pFiles >= sizeof(DROPFILES) && header->pFiles < size) {
        if (header->fWide) {
            const auto* next = reinterpret_cast<const wchar_t*>(block + header->pFiles);
            const wchar_t* const end = next + (size - header->pFiles) / sizeof(wchar_t);
            while (next < end && *next != L'\0') {
                const wchar_t* stop = std::find(next, end, L'\0');
                if (stop == end) break;  // not ended within the block: not a whole path
                paths->push_back(zentavo::Utf8FromWide(std::wstring(next, stop)));
                next = stop + 1;
            }
        } else {  // an old program's list, in the ANSI code page
            const auto* next = reinterpret_cast<const char*>(block + header->pFiles);
            const char* const end = reinterpret_cast<const char*>(block) + size;
            while (next < end && *next != '\0') {
                const char* stop = std::find(next, end, '\0');
                if (stop == end) break;
                std::wstring wide(static_cast<std::size_t>(stop - next), L'\0');
                wide.resize(static_cast<std::size_t>(MultiByteToWideChar(
                    CP_ACP, 0, next, static_cast<int>(stop - next), wide.data(), static_cast<int>(wide.size()))));
                paths->push_back(zentavo::Utf8FromWide(wide));
                next = stop + 1;
            }
        }
    }
    if (block) GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
}

// The items of the shell's own list that have no file-system path (in a zip file, on a phone):
// CF_HDROP leaves them out, so they are named here to be reported as not read. `withPath` is how
// many paths CF_HDROP carried.
void ReadItemsWithoutPath(IDataObject* data, std::size_t withPath, std::vector<std::string>* unread) {
    FORMATETC format{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Shell IDList Array")), nullptr, DVASPECT_CONTENT,
                     -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return;
    const SIZE_T size = GlobalSize(medium.hGlobal);
    const auto* ida = static_cast<const CIDA*>(GlobalLock(medium.hGlobal));
    // Each list is checked to end within the block: it comes from another process.
    const auto at = [&](UINT i) -> PCIDLIST_ABSOLUTE {
        if (ida->aoffset[i] >= size) return nullptr;
        const BYTE* const end = reinterpret_cast<const BYTE*>(ida) + size;
        const BYTE* item = reinterpret_cast<const BYTE*>(ida) + ida->aoffset[i];
        for (const BYTE* p = item; p + sizeof(USHORT) <= end;) {
            USHORT cb;
            std::memcpy(&cb, p, sizeof cb);
            if (cb == 0) return reinterpret_cast<PCIDLIST_ABSOLUTE>(item);
            if (cb < sizeof(USHORT) || cb > end - p) break;
            p += cb;
        }
        return nullptr;
    };
    // When every item came with its path there is nothing to name, and Explorer is spared a
    // lookup of each item while it waits.
    if (ida && size >= sizeof(CIDA) && (size - sizeof(UINT)) / sizeof(UINT) > ida->cidl && ida->cidl != withPath) {
        const PCIDLIST_ABSOLUTE parent = at(0);
        for (UINT i = 1; parent && i <= ida->cidl; ++i) {
            const auto child = reinterpret_cast<PCUIDLIST_RELATIVE>(at(i));
            if (!child) continue;
            PIDLIST_ABSOLUTE item = ILCombine(parent, child);
            if (!item) continue;
            PWSTR name = nullptr;
            if (SUCCEEDED(SHGetNameFromIDList(item, SIGDN_FILESYSPATH, &name))) {
                CoTaskMemFree(name);  // a file-system item: CF_HDROP carries it
            } else if (SUCCEEDED(SHGetNameFromIDList(item, SIGDN_DESKTOPABSOLUTEEDITING, &name)) ||
                       SUCCEEDED(SHGetNameFromIDList(item, SIGDN_NORMALDISPLAY, &name))) {
                unread->push_back(zentavo::Utf8FromWide(name));
                CoTaskMemFree(name);
            }
            ILFree(item);
        }
    }
    if (ida) GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
}

class DropTarget final : public IDropTarget {
public:
    DropTarget() { ++g_server.liveObjects; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0) {
            delete this;
            ObjectGone();
        }
        return static_cast<ULONG>(refs);
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
        if (effect) *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        if (effect) *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    // Explorer waits for this call: it only copies the names out and returns; the window opens
    // once it has returned.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        if (!data) return E_INVALIDARG;
        if (g_server.dropped) return E_UNEXPECTED;  // one selection per process
        DroppedSelection selection;
        ReadPaths(data, &selection.paths);
        ReadItemsWithoutPath(data, selection.paths.size(), &selection.unread);
        g_server.dropped = std::move(selection);
        if (effect) *effect &= DROPEFFECT_COPY;
        if (g_server.serving) PostQuitMessage(0);
        return S_OK;
    }

private:
    LONG m_refs = 1;
};

class ClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Lives as long as the process.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        g_server.clientCame = true;
        auto* target = new DropTarget;
        const HRESULT result = target->QueryInterface(iid, object);
        target->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

const CLSID* DropTargetClassFor(const std::string& sizeText) {
    if (sizeText == "800") return &kClass800;
    if (sizeText == "1000") return &kClass1000;
    if (sizeText == "1200") return &kClass1200;
    return nullptr;
}

std::optional<DroppedSelection> ServeDropTarget(const std::string& sizeText, std::string* error) {
    const CLSID* clsid = DropTargetClassFor(sizeText);
    if (!clsid) {
        *error = "no menu entry for the size \"" + sizeText + "\"";
        return std::nullopt;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        *error = "COM cannot be started";
        return std::nullopt;
    }
    static ClassFactory factory;
    DWORD cookie = 0;
    // Single use: the next selection starts a process and a window of its own.
    const HRESULT registered = CoRegisterClassObject(*clsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie);
    if (FAILED(registered)) {
        *error = "the menu entry's class cannot be registered (error " + std::to_string(registered) + ")";
        CoUninitialize();
        return std::nullopt;
    }
    g_server.serving = true;
    const UINT_PTR noClient = SetTimer(nullptr, 0, kNoClientMs, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == noClient) {
            KillTimer(nullptr, noClient);
            if (!g_server.clientCame) break;
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    g_server.serving = false;
    KillTimer(nullptr, noClient);
    CoRevokeClassObject(cookie);
    // COM stays up: the client's last calls (Release) are served by the window's message loop.
    return std::move(g_server.dropped);
}
