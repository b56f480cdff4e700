/*
 * Keeps one error object per thread and turns errors into EXCEPINFO records. AtlReportError builds
 * an object and stores it with SetErrorInfo; fill_excepinfo_from_hresult later takes it out on the
 * same thread with GetErrorInfo. Dispatch exceptions travel separately: the Afx helpers throw them
 * and fill_excepinfo copies their fields, without touching the thread's object.
 */
#include "platform/com/error_info.h"

#include <atomic>

#include "platform/com/activation.h"

namespace {

class ErrorObject final : public IErrorInfo, public ICreateErrorInfo {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // IUnknown is answered through the IErrorInfo base, since two bases make a direct cast
        // ambiguous and COM identity needs the same pointer each time.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo)) {
            *ppv = static_cast<IErrorInfo*>(this);
        } else if (IsEqualIID(riid, IID_ICreateErrorInfo)) {
            *ppv = static_cast<ICreateErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        LONG n = --refs_;
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }

    HRESULT GetGUID(GUID* p) override { return p ? (*p = guid_, S_OK) : E_INVALIDARG; }
    HRESULT GetSource(BSTR* p) override { return give(source_, p); }
    HRESULT GetDescription(BSTR* p) override { return give(description_, p); }
    HRESULT GetHelpFile(BSTR* p) override { return give(helpFile_, p); }
    HRESULT GetHelpContext(DWORD* p) override { return p ? (*p = helpContext_, S_OK) : E_INVALIDARG; }

    HRESULT SetGUID(REFGUID g) override {
        guid_ = g;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) override { return take(source_, s); }
    HRESULT SetDescription(LPOLESTR s) override { return take(description_, s); }
    HRESULT SetHelpFile(LPOLESTR s) override { return take(helpFile_, s); }
    HRESULT SetHelpContext(DWORD c) override {
        helpContext_ = c;
        return S_OK;
    }

private:
    ~ErrorObject() override = default;
    // Gives the caller a new BSTR to free. An empty string is still passed to the allocator here,
    // whereas alloc returns null for it.
    static HRESULT give(const std::u16string& s, BSTR* p) {
        if (!p) return E_INVALIDARG;
        *p = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return S_OK;
    }
    static HRESULT take(std::u16string& s, const OLECHAR* v) {
        // Null is stored as an empty string, so passing null erases an earlier value.
        s = v ? v : u"";
        return S_OK;
    }
    // Starts at 1, the reference that CreateErrorInfo hands to its caller.
    std::atomic<LONG> refs_{1};
    GUID guid_ = GUID_NULL;
    std::u16string source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// Holds one counted reference, released at thread exit if nobody took the object.
struct ThreadError {
    IErrorInfo* info = nullptr;
    ~ThreadError() {
        if (info) info->Release();
    }
};
thread_local ThreadError t_error;

BSTR alloc(const std::u16string& s) {
    return s.empty() ? nullptr : SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pp) {
    if (!pp) return E_INVALIDARG;
    *pp = static_cast<ICreateErrorInfo*>(new ErrorObject());
    return S_OK;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
    if (dwReserved != 0) return E_INVALIDARG;
    // The new object gains its reference before the old one loses its own, so setting the same
    // object again cannot destroy it.
    if (perrinfo) perrinfo->AddRef();
    IErrorInfo* old = t_error.info;
    t_error.info = perrinfo;
    if (old) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pp) {
    if (dwReserved != 0 || !pp) return E_INVALIDARG;
    *pp = t_error.info;
    // The slot's reference moves to the caller without an AddRef, so a second call in a row
    // returns S_FALSE.
    t_error.info = nullptr;
    return *pp ? S_OK : S_FALSE;
}

HRESULT AtlReportError(REFCLSID clsid, const OLECHAR* description, REFIID iid, HRESULT hr) {
    CComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(&create))) {
        create->SetGUID(iid);
        LPOLESTR progId = nullptr;
        if (!IsEqualCLSID(clsid, CLSID_NULL) && SUCCEEDED(ProgIDFromCLSID(clsid, &progId))) {
            create->SetSource(progId);
            CoTaskMemFree(progId);
        }
        create->SetDescription(const_cast<LPOLESTR>(description));
        // SetErrorInfo adds the thread's own reference, so the object outlives both local
        // pointers.
        CComPtr<IErrorInfo> info;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info))))
            SetErrorInfo(0, info);
    }
    return hr;
}

// A zero wCode puts E_UNEXPECTED in m_scError, so a failure code is present either way.
COleDispatchException::COleDispatchException(const OLECHAR* description, UINT helpId, WORD wCode)
    : m_wCode(wCode), m_scError(wCode != 0 ? S_OK : E_UNEXPECTED),
      m_strDescription(description ? description : u""), m_dwHelpContext(helpId) {}

void AfxThrowOleDispatchException(WORD wCode, const OLECHAR* description, UINT helpId) {
    throw COleDispatchException(description, helpId, wCode);
}

void AfxThrowOleDispatchExceptionScode(SCODE sc, const OLECHAR* description, UINT helpId) {
    // Code 0 makes the constructor choose E_UNEXPECTED, which sc then replaces.
    COleDispatchException e(description, helpId, 0);
    e.m_scError = sc;
    throw e;
}

void AfxThrowOleException(SCODE sc) {
    throw COleException(sc);
}

void AfxThrowSetNotSupported() {
    AfxThrowOleDispatchExceptionScode(CTL_E_SETNOTSUPPORTED, u"Set not supported.");
}
void AfxThrowGetNotSupported() {
    AfxThrowOleDispatchExceptionScode(CTL_E_GETNOTSUPPORTED, u"Get not supported.");
}

namespace vodid::com {

// The struct must be zeroed or filled earlier, because its string pointers are freed as they
// stand. The final zeroing leaves null strings, which SysFreeString ignores on a second call.
void clear_excepinfo(EXCEPINFO* ei) {
    if (!ei) return;
    SysFreeString(ei->bstrSource);
    SysFreeString(ei->bstrDescription);
    SysFreeString(ei->bstrHelpFile);
    std::memset(ei, 0, sizeof(*ei));
}

void fill_excepinfo(EXCEPINFO* ei, const COleDispatchException& e) {
    if (!ei) return;
    clear_excepinfo(ei);
    ei->wCode = e.m_wCode;
    // An application code excludes an SCODE: wCode 20003 gives scode 0, while wCode 0 passes
    // m_scError on.
    ei->scode = e.m_wCode != 0 ? 0 : e.m_scError;
    ei->bstrSource = alloc(e.m_strSource);
    ei->bstrDescription = alloc(e.m_strDescription);
    ei->bstrHelpFile = alloc(e.m_strHelpFile);
    ei->dwHelpContext = e.m_dwHelpContext;
}

void fill_excepinfo_from_hresult(EXCEPINFO* ei, HRESULT hr) {
    CComPtr<IErrorInfo> info;
    // Runs before the null check on ei, so the thread's object is consumed even when nobody wants
    // the details and cannot attach itself to a later failure.
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    if (!ei) return;
    clear_excepinfo(ei);
    ei->scode = hr;
    if (info) {
        info->GetSource(&ei->bstrSource);
        info->GetDescription(&ei->bstrDescription);
        info->GetHelpFile(&ei->bstrHelpFile);
        info->GetHelpContext(&ei->dwHelpContext);
    }
}

} // namespace vodid::com
