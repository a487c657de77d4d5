// Does what Explorer does with a DropTarget menu entry: creates the entry's class as a local
// server, calls DragEnter and Drop with one data object holding the selection (CF_HDROP and the
// shell's item list), and lets go. Each LIST file (UTF-8, one Windows path a line) is one
// selection, made right after the one before. With --virtual, each selection also holds an item
// without a file-system path (the computer itself), as a phone or zip folder would give; with
// --ansi, the later selections' CF_HDROP holds its paths in the ANSI code page, as an old
// program's would.
// Prints "drop N ms" per selection; exit status 0 when every call succeeded.
// Usage: drop_client CLSID [--virtual] [--ansi] LIST...
#include <windows.h>

#include <ole2.h>
#include <shlobj.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const std::string& utf8) {
    std::wstring wide(utf8.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

HGLOBAL Copy(const std::vector<BYTE>& block) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, block.size());
    if (!memory) return nullptr;
    memcpy(GlobalLock(memory), block.data(), block.size());
    GlobalUnlock(memory);
    return memory;
}

// DROPFILES with ANSI paths.
std::vector<BYTE> AnsiHDropBlock(const std::vector<std::wstring>& paths) {
    std::string list;
    for (const std::wstring& p : paths) {
        std::string ansi(p.size() * 2, '\0');
        ansi.resize(WideCharToMultiByte(CP_ACP, 0, p.data(), static_cast<int>(p.size()), ansi.data(),
                                        static_cast<int>(ansi.size()), nullptr, nullptr));
        list.append(ansi).push_back('\0');
    }
    list.push_back('\0');
    std::vector<BYTE> block(sizeof(DROPFILES) + list.size());
    reinterpret_cast<DROPFILES*>(block.data())->pFiles = sizeof(DROPFILES);
    memcpy(block.data() + sizeof(DROPFILES), list.data(), list.size());
    return block;
}

// DROPFILES with wide paths, each ended by a zero, the list by another.
std::vector<BYTE> HDropBlock(const std::vector<std::wstring>& paths) {
    std::wstring list;
    for (const std::wstring& p : paths) list.append(p).push_back(L'\0');
    list.push_back(L'\0');
    std::vector<BYTE> block(sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* header = reinterpret_cast<DROPFILES*>(block.data());
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    memcpy(block.data() + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    return block;
}

// CIDA: the desktop as the parent, then each item's list relative to it.
std::vector<BYTE> IdListBlock(const std::vector<LPITEMIDLIST>& items) {
    const UINT count = static_cast<UINT>(items.size());
    std::vector<UINT> offsets;
    std::vector<BYTE> lists(2, 0);  // the desktop: an empty list
    offsets.push_back(0);
    for (LPITEMIDLIST item : items) {
        offsets.push_back(static_cast<UINT>(lists.size()));
        const BYTE* bytes = reinterpret_cast<const BYTE*>(item);
        lists.insert(lists.end(), bytes, bytes + ILGetSize(item));
    }
    const UINT header = sizeof(UINT) * (count + 2);
    std::vector<BYTE> block(header);
    reinterpret_cast<UINT*>(block.data())[0] = count;
    for (UINT i = 0; i <= count; ++i) reinterpret_cast<UINT*>(block.data())[i + 1] = offsets[i] + header;
    block.insert(block.end(), lists.begin(), lists.end());
    return block;
}

class DataObject final : public IDataObject {
public:
    DataObject(std::vector<BYTE> hdrop, std::vector<BYTE> idList)
        : m_hdrop(std::move(hdrop)), m_idList(std::move(idList)),
          m_idListFormat(static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"Shell IDList Array"))) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDataObject)) {
            *object = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&m_refs); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0) delete this;
        return refs;
    }
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        const std::vector<BYTE>* block = Block(format);
        if (!block) return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = Copy(*block);
        medium->pUnkForRelease = nullptr;
        return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return Block(format) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        FORMATETC list[2] = {{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                             {m_idListFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
        return SHCreateStdEnumFmtEtc(m_idList.empty() ? 1 : 2, list, formats);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    const std::vector<BYTE>* Block(const FORMATETC* format) const {
        if (!format || !(format->tymed & TYMED_HGLOBAL)) return nullptr;
        if (format->cfFormat == CF_HDROP) return &m_hdrop;
        if (format->cfFormat == m_idListFormat && !m_idList.empty()) return &m_idList;
        return nullptr;
    }

    LONG m_refs = 1;
    std::vector<BYTE> m_hdrop, m_idList;
    CLIPFORMAT m_idListFormat;
};

// One selection: returns false (and says why) when a call fails.
bool DropSelection(const CLSID& clsid, const std::vector<std::wstring>& paths, bool withVirtual, bool ansi) {
    std::vector<BYTE> idList;
    if (withVirtual) {
        // The computer has no file-system path; the last item has one, and CF_HDROP carries it.
        LPITEMIDLIST computer = nullptr, photo = nullptr;
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer);
        if (!paths.empty()) photo = ILCreateFromPathW(paths.back().c_str());
        if (!computer || !photo) {
            fprintf(stderr, "drop_client: cannot make the shell's item list\n");
            return false;
        }
        idList = IdListBlock({computer, photo});
        ILFree(computer);
        ILFree(photo);
    }
    IDropTarget* target = nullptr;
    HRESULT result = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDropTarget,
                                      reinterpret_cast<void**>(&target));
    if (FAILED(result)) {
        fprintf(stderr, "drop_client: CoCreateInstance failed: 0x%08lx\n", static_cast<unsigned long>(result));
        return false;
    }
    auto* data = new DataObject(ansi ? AnsiHDropBlock(paths) : HDropBlock(paths), std::move(idList));
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    POINTL point{0, 0};
    result = target->DragEnter(data, MK_LBUTTON, point, &effect);
    if (SUCCEEDED(result)) {
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        LARGE_INTEGER start, end, frequency;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        result = target->Drop(data, 0, point, &effect);
        QueryPerformanceCounter(&end);
        printf("drop %lld ms\n", (end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart);
        fflush(stdout);
    }
    if (FAILED(result)) fprintf(stderr, "drop_client: DragEnter/Drop failed: 0x%08lx\n", static_cast<unsigned long>(result));
    target->Release();
    data->Release();
    return SUCCEEDED(result);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: drop_client CLSID [--virtual] LIST...\n");
        return 2;
    }
    CLSID clsid;
    if (FAILED(CLSIDFromString(argv[1], &clsid))) {
        fprintf(stderr, "drop_client: not a class identifier\n");
        return 2;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    bool withVirtual = false, ansi = false, ok = true;
    for (int i = 2; i < argc; ++i) {
        if (wcscmp(argv[i], L"--virtual") == 0) {
            withVirtual = true;
            continue;
        }
        if (wcscmp(argv[i], L"--ansi") == 0) {
            ansi = true;
            continue;
        }
        std::ifstream list(argv[i], std::ios::binary);
        if (!list) {
            fprintf(stderr, "drop_client: cannot read a list\n");
            return 2;
        }
        std::vector<std::wstring> paths;
        for (std::string line; std::getline(list, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) paths.push_back(Wide(line));
        }
        ok = DropSelection(clsid, paths, withVirtual, ansi) && ok;
    }
    CoUninitialize();
    return ok ? 0 : 1;
}
