// Rich error information: IErrorInfo / ICreateErrorInfo / ISupportErrorInfo with the per-thread error
// object (SetErrorInfo / GetErrorInfo), and the automation exceptions that dispatch handlers throw
// (COleDispatchException, COleException), which the invoke machinery turns into DISP_E_EXCEPTION with
// EXCEPINFO filled.
#pragma once

#include <exception>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"

class IErrorInfo : public IUnknown {
public:
    virtual HRESULT GetGUID(GUID* pGUID) = 0;
    virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
    virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
    virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};
class ICreateErrorInfo : public IUnknown {
public:
    virtual HRESULT SetGUID(REFGUID rguid) = 0;
    virtual HRESULT SetSource(LPOLESTR szSource) = 0;
    virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;
};
class ISupportErrorInfo : public IUnknown {
public:
    // S_OK when the object sets error info for failures of interface riid, S_FALSE otherwise.
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};
VODID_INTERFACE_IID(IErrorInfo, IID_IErrorInfo)
VODID_INTERFACE_IID(ICreateErrorInfo, IID_ICreateErrorInfo)
VODID_INTERFACE_IID(ISupportErrorInfo, IID_ISupportErrorInfo)

// A new, empty error object (it answers IErrorInfo and ICreateErrorInfo).
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// Replaces the calling thread's error object (null clears it). dwReserved must be 0.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands over the thread's error object and clears it: S_FALSE and null when there is none.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);

// Makes an error object (source = ProgID of clsid when registered, else empty) for interface iid,
// sets it as the thread's and returns hr.
HRESULT AtlReportError(REFCLSID clsid, const OLECHAR* description, REFIID iid = GUID_NULL,
                       HRESULT hr = E_FAIL);

// ---- automation exceptions -------------------------------------------------------------------------------

// The exception an automation handler throws to end the call with an error for the caller.
// Exactly one of m_wCode (an application code such as 20003) and m_scError (an SCODE) is nonzero.
class COleDispatchException : public std::exception {
public:
    COleDispatchException(const OLECHAR* description, UINT helpId, WORD wCode);
    const char* what() const noexcept override { return "automation dispatch exception"; }

    WORD m_wCode = 0;
    SCODE m_scError = 0;
    std::u16string m_strSource;
    std::u16string m_strDescription;
    std::u16string m_strHelpFile;
    DWORD m_dwHelpContext = 0;
};

// An OLE failure code thrown as an exception.
class COleException : public std::exception {
public:
    explicit COleException(SCODE sc) : m_sc(sc) {}
    const char* what() const noexcept override { return "OLE exception"; }
    SCODE m_sc;
};

// Raises an automation error with an application code (the EXCEPINFO code field) and a description.
[[noreturn]] void AfxThrowOleDispatchException(WORD wCode, const OLECHAR* description, UINT helpId = 0);
// Raises an automation error with an SCODE and a description (wCode 0).
[[noreturn]] void AfxThrowOleDispatchExceptionScode(SCODE sc, const OLECHAR* description, UINT helpId = 0);
[[noreturn]] void AfxThrowOleException(SCODE sc);

// The framework's "set not supported" / "get not supported" automation errors.
inline constexpr SCODE CTL_E_SETNOTSUPPORTED = static_cast<SCODE>(0x800A017F);
inline constexpr SCODE CTL_E_GETNOTSUPPORTED = static_cast<SCODE>(0x800A018A);
[[noreturn]] void AfxThrowSetNotSupported();
[[noreturn]] void AfxThrowGetNotSupported();

namespace vodid::com {
// Fills excepinfo (which may be null) from a dispatch exception.
void fill_excepinfo(EXCEPINFO* ei, const COleDispatchException& e);
// Fills excepinfo for a failing HRESULT, taking source and description from the thread's error object
// when there is one (it is consumed).
void fill_excepinfo_from_hresult(EXCEPINFO* ei, HRESULT hr);
// Clears and frees the strings of an EXCEPINFO.
void clear_excepinfo(EXCEPINFO* ei);
} // namespace vodid::com
