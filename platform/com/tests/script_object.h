// A script host's view of an automation object: IDispatch only, as a scripting engine drives it. This is
// the driver's core without the test framework, so that benchmarks drive objects the way the tests do;
// tests include script_driver.h, which reports the driver's failed expectations as test failures.
// Names are bound with GetIDsOfNames on every call; gets and calls go out with
// DISPATCH_METHOD | DISPATCH_PROPERTYGET, puts with the named DISPID_PROPERTYPUT; arguments are passed in
// reverse order as DISPPARAMS wants, script variables by reference (VT_BYREF | VT_VARIANT); For Each asks
// DISPID_NEWENUM and calls Next(1, &v, nullptr) until it answers S_FALSE.
//
//   script_test::ScriptObject pens = ctl.get(u"SeriesSet").object();
//   pens.call(u"Add", {u"Flow", 0xFF}).expectOk();
//   EXPECT_EQ(pens.get(u"Item", {u"flow"}).object().get(u"Color").value.lVal, 0xFF);
//   for (script_test::ScriptObject& pen : pens.forEach()) ...
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/com/com_variant.h"
#include "platform/com/dispatch.h"
#include "platform/com/enum_variant.h"

namespace script_test {

class ScriptObject;

// Where a failed expectation of the driver goes: standard error here; script_driver.h makes it a test
// failure.
inline void (*g_reportFailure)(const std::string& message) = [](const std::string& message) {
    std::fprintf(stderr, "script driver: %s\n", message.c_str());
};
inline void expectThat(bool holds, const std::string& message) {
    if (!holds) g_reportFailure(message);
}
inline std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// One argument: a value, or a script variable passed by reference (the callee may read and change it).
struct Arg {
    Arg(CComVariant v) : value(std::move(v)) {} // NOLINT: arguments are written as plain values
    Arg(int v) : value(v) {}                    // NOLINT
    Arg(double v) : value(v) {}                 // NOLINT
    Arg(const char16_t* v) : value(v) {}        // NOLINT
    Arg(IDispatch* v) : value(v) {}             // NOLINT
    Arg(const ScriptObject& object);            // NOLINT
    static Arg ref(CComVariant& variable) {
        Arg a(CComVariant{});
        a.variable = &variable;
        return a;
    }
    static Arg date(double oleDate) { return Arg(CComVariant(oleDate, VT_DATE)); }
    CComVariant value;
    CComVariant* variable = nullptr;
};

// The outcome of one call: its HRESULT, the result and, for DISP_E_EXCEPTION, the exception's code and text.
struct Result {
    HRESULT hr = E_FAIL;
    CComVariant value;
    WORD code = 0;   // EXCEPINFO wCode
    SCODE scode = 0; // EXCEPINFO scode
    CString description;

    bool ok() const { return SUCCEEDED(hr); }
    const Result& expectOk() const {
        expectThat(hr == S_OK, "expected S_OK, got " + hex(hr) + " " + vodid::toUtf8(description));
        return *this;
    }
    // The automation error a collection or property raises: DISP_E_EXCEPTION with this code.
    void expectError(WORD expected) const {
        expectThat(hr == DISP_E_EXCEPTION, "expected DISP_E_EXCEPTION, got " + hex(hr));
        expectThat(code == expected, "expected error " + std::to_string(expected) + ", got " +
                                         std::to_string(code) + " " + vodid::toUtf8(description));
    }
    ScriptObject object() const;
    LONG asLong() const {
        CComVariant n;
        return SUCCEEDED(VariantChangeType(&n, &value, 0, VT_I4)) ? n.lVal : -999999;
    }
    double asDouble() const {
        CComVariant n;
        return SUCCEEDED(VariantChangeType(&n, &value, 0, VT_R8)) ? n.dblVal : -999999.0;
    }
    CString asText() const {
        CComVariant n;
        return SUCCEEDED(VariantChangeType(&n, &value, 0, VT_BSTR)) && n.bstrVal ? CString(n.bstrVal)
                                                                                 : CString();
    }
};

// The result as UTF-8 text (for comparing with string literals).
inline std::string text(const Result& r) {
    return vodid::toUtf8(r.asText());
}

class ScriptObject {
public:
    ScriptObject() = default;
    explicit ScriptObject(IDispatch* dispatch) : m_dispatch(dispatch) {
        if (m_dispatch) m_dispatch->AddRef();
    }
    ScriptObject(const ScriptObject& other) : ScriptObject(other.m_dispatch) {}
    ScriptObject(ScriptObject&& other) noexcept : m_dispatch(std::exchange(other.m_dispatch, nullptr)) {}
    ScriptObject& operator=(ScriptObject other) noexcept {
        std::swap(m_dispatch, other.m_dispatch);
        return *this;
    }
    ~ScriptObject() { reset(); }
    void reset() {
        if (m_dispatch) std::exchange(m_dispatch, nullptr)->Release();
    }

    IDispatch* dispatch() const { return m_dispatch; }
    explicit operator bool() const { return m_dispatch != nullptr; }
    // The object's identity (IUnknown), for identity comparisons.
    IUnknown* identity() const {
        IUnknown* unknown = nullptr;
        if (m_dispatch &&
            SUCCEEDED(m_dispatch->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown))))
            unknown->Release();
        return unknown;
    }

    // Property get or method call by name (DISPATCH_METHOD | DISPATCH_PROPERTYGET).
    Result get(const char16_t* name, std::initializer_list<Arg> args = {}) const {
        return invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, {});
    }
    Result call(const char16_t* name, std::initializer_list<Arg> args = {}) const { return get(name, args); }
    // A call with named arguments after the positional ones.
    Result callNamed(const char16_t* name, std::initializer_list<Arg> args,
                     std::initializer_list<std::pair<const char16_t*, Arg>> named) const {
        return invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, named);
    }
    // Property put (index arguments first, then the value).
    Result put(const char16_t* name, Arg value, std::initializer_list<Arg> index = {}) const {
        std::vector<Arg> all(index.begin(), index.end());
        all.push_back(std::move(value));
        return invokeVector(name, DISPATCH_PROPERTYPUT, std::move(all), {});
    }

    // For Each: the members the object's enumerator hands out, one Next(1, &v, nullptr) at a time.
    std::vector<ScriptObject> forEach() const {
        std::vector<ScriptObject> members;
        IEnumVARIANT* enumerator = newEnum();
        if (!enumerator) return members;
        for (;;) {
            CComVariant item;
            const HRESULT hr = enumerator->Next(1, &item, nullptr);
            if (hr != S_OK) {
                expectThat(hr == S_FALSE, "Next answered " + hex(hr));
                break;
            }
            expectThat(item.vt == VT_DISPATCH,
                       "Next handed out a VARIANT of type " + std::to_string(item.vt));
            members.emplace_back(item.vt == VT_DISPATCH ? item.pdispVal : nullptr);
        }
        enumerator->Release();
        return members;
    }
    // The object's enumerator (the caller releases it); null when it has none.
    IEnumVARIANT* newEnum() const {
        if (!m_dispatch) return nullptr;
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        CComVariant result;
        HRESULT hr =
            m_dispatch->Invoke(DISPID_NEWENUM, IID_NULL, 0x0409, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                               &none, &result, nullptr, nullptr);
        if (FAILED(hr) || (result.vt != VT_UNKNOWN && result.vt != VT_DISPATCH) || !result.punkVal)
            return nullptr;
        IEnumVARIANT* enumerator = nullptr;
        result.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator));
        return enumerator;
    }

private:
    Result invoke(const char16_t* name, WORD flags, std::initializer_list<Arg> args,
                  std::initializer_list<std::pair<const char16_t*, Arg>> named) const {
        return invokeVector(name, flags, std::vector<Arg>(args.begin(), args.end()),
                            std::vector<std::pair<const char16_t*, Arg>>(named.begin(), named.end()));
    }
    Result invokeVector(const char16_t* name, WORD flags, std::vector<Arg> args,
                        std::vector<std::pair<const char16_t*, Arg>> named) const {
        Result r;
        if (!m_dispatch) {
            r.hr = E_POINTER;
            return r;
        }
        std::vector<std::u16string> names{name};
        for (auto& [n, a] : named)
            names.emplace_back(n);
        std::vector<LPOLESTR> namePtrs;
        for (auto& n : names)
            namePtrs.push_back(n.data());
        std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
        r.hr = m_dispatch->GetIDsOfNames(IID_NULL, namePtrs.data(), static_cast<UINT>(names.size()), 0x0409,
                                         ids.data());
        if (FAILED(r.hr)) return r;

        // rgvarg: named arguments first (in rgdispidNamedArgs order), then positional ones in reverse.
        std::vector<VARIANT> argv;
        std::vector<DISPID> namedIds;
        auto pass = [&](Arg& a) {
            VARIANT v;
            VariantInit(&v);
            if (a.variable) {
                v.vt = VT_BYREF | VT_VARIANT;
                v.pvarVal = a.variable;
            } else {
                v = a.value; // borrowed; a keeps ownership
            }
            argv.push_back(v);
        };
        const bool isPut = (flags & DISPATCH_PROPERTYPUT) != 0;
        if (isPut) {
            pass(args.back());
            namedIds.push_back(DISPID_PROPERTYPUT);
        }
        for (size_t i = 0; i < named.size(); ++i) {
            pass(named[i].second);
            namedIds.push_back(ids[i + 1]);
        }
        const size_t positional = args.size() - (isPut ? 1 : 0);
        for (size_t i = positional; i-- > 0;)
            pass(args[i]);
        DISPPARAMS params{argv.empty() ? nullptr : argv.data(), namedIds.empty() ? nullptr : namedIds.data(),
                          static_cast<UINT>(argv.size()), static_cast<UINT>(namedIds.size())};
        EXCEPINFO ei{};
        UINT argErr = 0;
        r.hr = m_dispatch->Invoke(ids[0], IID_NULL, 0x0409, flags, &params, isPut ? nullptr : &r.value, &ei,
                                  &argErr);
        if (r.hr == DISP_E_EXCEPTION) {
            r.code = ei.wCode;
            r.scode = ei.scode;
            if (ei.bstrDescription) r.description = CString(ei.bstrDescription);
        }
        SysFreeString(ei.bstrSource);
        SysFreeString(ei.bstrDescription);
        SysFreeString(ei.bstrHelpFile);
        return r;
    }

    IDispatch* m_dispatch = nullptr;
};

inline Arg::Arg(const ScriptObject& object) : value(object.dispatch()) {}

inline ScriptObject Result::object() const {
    if (value.vt == VT_DISPATCH) return ScriptObject(value.pdispVal);
    if (value.vt == VT_UNKNOWN && value.punkVal) {
        IDispatch* dispatch = nullptr;
        value.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        ScriptObject object(dispatch);
        if (dispatch) dispatch->Release();
        return object;
    }
    return ScriptObject();
}

} // namespace script_test
