/*
 * Packs an event's arguments into VARIANTs once and then sends them to the sinks one after
 * another. Each firing function fills a Prepared in the argument order of its event and hands it
 * to the common loop, which gives each sink it reaches a fresh copy, so one sink's changes to its
 * arguments do not show up at the next. The prepared originals live until the firing function
 * returns and are then cleared, except for the array lent to fireOnNewData, which is detached
 * first.
 */
#include "server/event_proxies.h"

#include "platform/base/cstring.h"
#include "platform/base/debug_trace.h"
#include "platform/base/time_convert.h"

#include <vector>

namespace dastrell {
namespace {

constexpr LCID kUserDefaultLocale = 0x0400;

// The prepared arguments of one event in wire order; copies it made are cleared at the end.
struct Prepared {
    std::vector<VARIANT> args;
    ~Prepared() {
        for (VARIANT& v : args)
            VariantClear(&v);
    }
    // The reference holds only until the next add, which may move the vector's storage, so each
    // argument is filled before another is added.
    VARIANT& add() {
        args.emplace_back();
        VariantInit(&args.back());
        return args.back();
    }
};

void putBstr(VARIANT& v, const CString& text) {
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
}

// The element type must be the one the array already holds, as SafeArrayCopy converts nothing. A
// null array or a failed copy leaves a typed argument with a null array, and the firing goes on.
void putArrayCopy(VARIANT& v, VARTYPE element, SAFEARRAY* array) {
    v.vt = static_cast<VARTYPE>(VT_ARRAY | element);
    v.parray = nullptr;
    if (array && FAILED(SafeArrayCopy(array, &v.parray))) v.parray = nullptr;
}

HRESULT fire(const SinkAccess& sinks, DISPID dispid, Prepared& prepared, const char* failText) {
    HRESULT result = S_OK;
    int n = sinks.count();
    std::vector<VARIANT> vector(prepared.args.size());
    for (int i = 0; i < n; ++i) {
        IDispatch* sink = sinks.take(i);
        if (!sink) continue;
        for (size_t a = 0; a < vector.size(); ++a) {
            VariantInit(&vector[a]);
            HRESULT hr = VariantCopy(&vector[a], &prepared.args[a]);
            // An argument that cannot be copied is passed as VT_ERROR with the failure code, so
            // the sink is still called with the full argument count.
            if (FAILED(hr)) {
                vector[a].vt = VT_ERROR;
                vector[a].scode = hr;
            }
        }
        DISPPARAMS params{vector.data(), nullptr, UINT(vector.size()), 0};
        VARIANT invokeResult;
        VariantInit(&invokeResult);
        HRESULT hr = sink->Invoke(dispid, IID_NULL, kUserDefaultLocale, DISPATCH_METHOD, &params,
                                  &invokeResult, nullptr, nullptr);
        VariantClear(&invokeResult);
        for (VARIANT& v : vector)
            VariantClear(&v);
        if (FAILED(hr)) {
            result = hr;
            CString text;
            text.Format(u"%s 0x%08x\n", failText, unsigned(hr));
            OutputDebugStringW(text);
        }
        // Gives back the reference from take, which kept the sink alive during Invoke even if it
        // unadvised itself.
        sink->Release();
    }
    return result;
}

} // namespace

HRESULT fireOnNewData(const SinkAccess& sinks, SAFEARRAY* packed, const CString& connectionId) {
    Prepared p;
    // In declaration order: the data first.
    VARIANT& data = p.add();
    data.vt = VT_ARRAY | VT_VARIANT;
    data.parray = packed; // the caller's array, not copied
    putBstr(p.add(), connectionId);
    HRESULT hr = fire(sinks, DISPID_OnNewData, p,
                      "ERROR: CProxy_IVodidItemEvents::Fire_OnNewData::Invoke() failed. Error #:");
    // Must come before the end of p, whose destructor would otherwise destroy the caller's array.
    // It goes through args[0] because the second add may have moved the element that data referred
    // to.
    p.args[0].vt = VT_EMPTY; // stays the caller's
    return hr;
}

HRESULT fireOnDBFail(const SinkAccess& sinks, HRESULT failure, const CString& connectionId) {
    Prepared p;
    VARIANT& code = p.add();
    code.vt = VT_I4;
    code.lVal = failure;
    putBstr(p.add(), connectionId);
    return fire(sinks, DISPID_OnDBFail, p,
                "ERROR: CProxy_IVodidItemEvents::Fire_OnDBFail::Invoke() failed. Error #:");
}

HRESULT fireOnNewDataEx(const SinkAccess& sinks, SAFEARRAY* values, SAFEARRAY* times, SAFEARRAY* qualities,
                        SAFEARRAY* sequences, const CString& connectionId) {
    Prepared p;
    // Automation order: the last declared parameter first.
    VARIANT& now = p.add();
    SYSTEMTIME st{};
    // Read once before the loop, so all sinks receive the same UTC time.
    GetSystemTime(&st);
    now.vt = VT_DATE;
    SystemTimeToVariantTime(&st, &now.date);
    putBstr(p.add(), connectionId);
    putArrayCopy(p.add(), VT_I4, sequences);
    putArrayCopy(p.add(), VT_I4, qualities);
    putArrayCopy(p.add(), VT_R8, times);
    putArrayCopy(p.add(), VT_VARIANT, values);
    return fire(sinks, DISPID_OnNewDataEx, p,
                "ERROR: CProxy_IVodidItemEventsEx::Fire_OnNewDataEx::Invoke() failed. Error #:");
}

// The identifier goes first here, the reverse of fireOnDBFail; each order belongs to its own
// event.
HRESULT fireOnDBFailEx(const SinkAccess& sinks, HRESULT failure, const CString& connectionId) {
    Prepared p;
    putBstr(p.add(), connectionId);
    VARIANT& code = p.add();
    code.vt = VT_I4;
    code.lVal = failure;
    return fire(sinks, DISPID_OnDBFailEx, p,
                "ERROR: CProxy_IVodidItemEvents::Fire_OnDBFailEx::Invoke() failed. Error #:");
}

} // namespace dastrell
