// Thunks that call C++ member functions with arguments taken from VARIANTs, and builders that make the
// member entries of type-information tables from member-function pointers.
//
//   using namespace vodid::com;
//   MemberInfo m = method<&IVodidItem::GetRange>(9, u"GetRange",
//       {in(u"vMin"), in(u"vMax"), out(u"pData", VT_ARRAY | VT_VARIANT),
//        opt(u"bUseTimeField", 0), opt(u"bGetPrev", 0), opt(u"bGetNext", 0)});
//
// The declared VARTYPE of a parameter is taken from its C++ type unless the entry names one (needed where
// C++ types are ambiguous: DATE and double, VARIANT_BOOL and SHORT, BOOL and LONG, SAFEARRAY element types).
#pragma once

#include <cstring>
#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/safearray.h"
#include "platform/com/type_info.h"

namespace vodid::com {

// ---- member-function traits -----------------------------------------------------------------------------
template <class PM> struct member_traits;
// Splits a member-function pointer type into class, result and parameters. The primary template
// has no body, so anything else fails to compile. The tuple keeps parameter types exactly as
// declared, references included, because vt_of and arg_from_variant choose differently for
// VARIANT& and VARIANT.
template <class C, class R, class... A> struct member_traits<R (C::*)(A...)> {
    using cls = C;
    using ret = R;
    using args = std::tuple<A...>;
    static constexpr size_t arity = sizeof...(A);
};
// const and noexcept are part of the pointer's type, so these forms need specializations of their
// own. They inherit the plain form's answers.
template <class C, class R, class... A>
struct member_traits<R (C::*)(A...) const> : member_traits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct member_traits<R (C::*)(A...) noexcept> : member_traits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct member_traits<R (C::*)(A...) const noexcept> : member_traits<R (C::*)(A...)> {};

// True for IUnknown* itself and for pointers to classes derived from it, false for IUnknown**,
// where one star still remains. The pointed-to class must be complete, or the base test does not
// compile.
template <class T>
constexpr bool is_interface_ptr_v =
    std::is_pointer_v<T>&& std::is_base_of_v<IUnknown, std::remove_cv_t<std::remove_pointer_t<T>>>;

// ---- the VARTYPE a C++ parameter type stands for ----------------------------------------------------------
template <class T> constexpr VARTYPE vt_of_value() {
    using U = std::remove_cv_t<T>;
    // The first match wins, so the order matters: interface pointers must be caught before the
    // general class-pointer test near the end, which would call them records. Types without a
    // match give VT_EMPTY.
    if constexpr (std::is_same_v<U, bool>)
        return VT_BOOL;
    else if constexpr (std::is_same_v<U, char16_t*> || std::is_same_v<U, const char16_t*>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<U, VARIANT>)
        return VT_VARIANT;
    else if constexpr (std::is_same_v<U, SAFEARRAY*>)
        return VT_ARRAY | VT_VARIANT;
    else if constexpr (is_interface_ptr_v<U>) {
        // Classes derived from IDispatch are declared as VT_DISPATCH, so Automation callers can
        // see that late binding is possible.
        if constexpr (std::is_base_of_v<IDispatch, std::remove_pointer_t<U>>)
            return VT_DISPATCH;
        else
            return VT_UNKNOWN;
    } else if constexpr (std::is_same_v<U, int8_t>)
        return VT_I1;
    else if constexpr (std::is_same_v<U, uint8_t>)
        return VT_UI1;
    else if constexpr (std::is_same_v<U, int16_t>)
        return VT_I2;
    else if constexpr (std::is_same_v<U, uint16_t>)
        return VT_UI2;
    else if constexpr (std::is_same_v<U, int32_t>)
        return VT_I4;
    else if constexpr (std::is_same_v<U, uint32_t>)
        return VT_UI4;
    else if constexpr (std::is_same_v<U, int64_t>)
        return VT_I8;
    else if constexpr (std::is_same_v<U, uint64_t>)
        return VT_UI8;
    else if constexpr (std::is_same_v<U, float>)
        return VT_R4;
    else if constexpr (std::is_same_v<U, double>)
        return VT_R8;
    else if constexpr (std::is_same_v<U, CY>)
        return VT_CY;
    else if constexpr (std::is_enum_v<U>)
        return VT_I4;
    else if constexpr (std::is_pointer_v<U> && std::is_class_v<std::remove_pointer_t<U>>)
        return VT_RECORD;
    else
        return VT_EMPTY;
}
// Adds the pointer level to vt_of_value: int32_t* becomes VT_BYREF | VT_I4, and char16_t** becomes
// VT_BYREF | VT_BSTR. Strings, arrays, interfaces and records are pointers by nature, so their
// single star does not count as by-reference.
template <class T> constexpr VARTYPE vt_of() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_lvalue_reference_v<T> && std::is_same_v<U, VARIANT>)
        return VT_VARIANT;
    else if constexpr (std::is_same_v<U, VARIANT*> || std::is_same_v<U, const VARIANT*>)
        return std::is_same_v<U, const VARIANT*> ? VT_VARIANT : VT_BYREF | VT_VARIANT;
    else if constexpr (std::is_same_v<U, char16_t*> || std::is_same_v<U, const char16_t*>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<U, SAFEARRAY*>)
        return VT_ARRAY | VT_VARIANT;
    else if constexpr (is_interface_ptr_v<U>)
        return vt_of_value<U>();
    else if constexpr (std::is_pointer_v<U> && !std::is_class_v<std::remove_cv_t<std::remove_pointer_t<U>>>) {
        using P = std::remove_cv_t<std::remove_pointer_t<U>>;
        // One star is removed and the rest is looked up as a value type.
        return static_cast<VARTYPE>(VT_BYREF | vt_of_value<P>());
    } else
        return vt_of_value<U>(); // SAFEARRAY** is VT_BYREF | VT_ARRAY | VT_VARIANT through the branch above
}
// Pointers to interface pointers (IUnknown**) are out parameters of VT_UNKNOWN / VT_DISPATCH.
template <class T>
requires(std::is_pointer_v<T>&& is_interface_ptr_v<std::remove_pointer_t<T>>) constexpr VARTYPE
    vt_of_outptr() {
    return static_cast<VARTYPE>(VT_BYREF | vt_of_value<std::remove_pointer_t<T>>());
}
// The lookup make_params uses. It sends pointers to interface pointers to vt_of_outptr and the
// rest to vt_of.
template <class T> constexpr VARTYPE declared_vt_of() {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<U> && is_interface_ptr_v<std::remove_pointer_t<U>>)
        return vt_of_outptr<U>();
    else
        return vt_of<T>();
}
// The IID of an interface-pointer parameter type, when it is more than IUnknown / IDispatch.
template <class T> const IID* iid_of_param() {
    using U = std::remove_cvref_t<T>;
    using I = std::remove_cv_t<std::remove_pointer_t<std::conditional_t<
        std::is_pointer_v<U> && is_interface_ptr_v<std::remove_pointer_t<U>>, std::remove_pointer_t<U>, U>>>;
    // One or two stars have been stripped above, so IFoo* and IFoo** name the same interface. For
    // plain IUnknown and IDispatch the VARTYPE already says everything, and other types have no
    // IID; both give null.
    if constexpr (std::is_base_of_v<IUnknown, I> && !std::is_same_v<I, IUnknown> &&
                  !std::is_same_v<I, IDispatch>) {
        // An interface without an attached IID gives null here instead of failing to compile.
        if constexpr (HasInterfaceIid<I>)
            return &uuid_of<I>();
        else
            return nullptr;
    } else
        return nullptr;
}

// ---- reading an argument --------------------------------------------------------------------------------
// Reads a number from a variant already converted to its declared type.
template <class T> T number_from_variant(const VARIANT& v) {
    // The type must match a case exactly. A by-reference variant matches none of them, as VT_BYREF
    // is part of vt.
    switch (v.vt) {
    case VT_BOOL:
        // VARIANT_TRUE is stored as -1. An int16_t parameter receives that -1 unchanged, while an
        // int32_t parameter receives 1.
        if constexpr (std::is_same_v<T, bool>)
            return v.boolVal != 0;
        else if constexpr (std::is_same_v<T, int16_t>)
            return static_cast<T>(v.boolVal); // VARIANT_BOOL
        else
            return static_cast<T>(v.boolVal != 0 ? 1 : 0); // BOOL handlers see 1 / 0
    case VT_I1:
        return static_cast<T>(v.cVal);
    case VT_UI1:
        return static_cast<T>(v.bVal);
    case VT_I2:
        return static_cast<T>(v.iVal);
    case VT_UI2:
        return static_cast<T>(v.uiVal);
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
    case VT_HRESULT:
        return static_cast<T>(v.lVal);
    case VT_UI4:
    case VT_UINT:
        return static_cast<T>(v.ulVal);
    case VT_I8:
        return static_cast<T>(v.llVal);
    case VT_UI8:
        return static_cast<T>(v.ullVal);
    case VT_R4:
        return static_cast<T>(v.fltVal);
    case VT_R8:
    case VT_DATE:
        return static_cast<T>(v.dblVal);
    // Types without a case, such as VT_EMPTY or VT_BSTR, read as zero.
    default:
        return T{};
    }
}

// Gives a view into the variant and takes no ownership: no reference is added and no string is
// copied. decltype(auto) lets some branches return references into v, so the argument array must
// outlive the call it feeds.
template <class P> decltype(auto) arg_from_variant(VARIANT& v) {
    using U = std::remove_cvref_t<P>;
    if constexpr (std::is_lvalue_reference_v<P> && std::is_same_v<U, VARIANT>) {
        // A variant that merely points to another is followed one level, so the member sees the
        // real value. The casts keep the result a reference to that storage.
        return (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) ? static_cast<P>(*v.pvarVal)
                                                              : static_cast<P>(v);
    } else if constexpr (std::is_same_v<U, VARIANT>) {
        return (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) ? *v.pvarVal : v;
    } else if constexpr (std::is_same_v<U, VARIANT*> || std::is_same_v<U, const VARIANT*>) {
        // Without by-reference wrapping the member gets the address of the argument slot itself,
        // so what it writes there lands in the args array and not in a caller's variable.
        return static_cast<U>((v.vt == (VT_BYREF | VT_VARIANT)) ? v.pvarVal : &v);
    } else if constexpr (std::is_same_v<U, char16_t*> || std::is_same_v<U, const char16_t*>) {
        return static_cast<U>((v.vt & VT_BYREF) ? *v.pbstrVal : v.bstrVal);
    } else if constexpr (std::is_same_v<U, SAFEARRAY*>) {
        return (v.vt & VT_BYREF) ? *v.pparray : v.parray;
    } else if constexpr (is_interface_ptr_v<U>) {
        // The pointer is reinterpreted, with no QueryInterface. The variant must already hold a
        // pointer to exactly the interface U names; a different interface of the same object would
        // lead to calls through the wrong vtable.
        return static_cast<U>(static_cast<void*>(v.punkVal));
    } else if constexpr (std::is_pointer_v<U>) {
        using E = std::remove_cv_t<std::remove_pointer_t<U>>;
        // CY, DECIMAL and GUID are plain data passed by address, so they are left to the branch
        // below. Pointers to other classes count as records and are taken from pvRecord when the
        // variant is a VT_RECORD.
        if constexpr (std::is_class_v<E> && !std::is_same_v<E, CY> && !std::is_same_v<E, DECIMAL> &&
                      !std::is_same_v<E, GUID>) {
            return static_cast<U>(v.vt == VT_RECORD ? v.pvRecord : v.byref); // records
        } else {
            return static_cast<U>(v.byref); // out / in-out pointers
        }
    } else if constexpr (std::is_same_v<U, CY>) {
        return v.cyVal;
    } else if constexpr (std::is_enum_v<U>) {
        // Matches vt_of_value, which declares enums as VT_I4.
        return static_cast<U>(v.lVal);
    } else {
        return number_from_variant<U>(v);
    }
}

// ---- writing a result -----------------------------------------------------------------------------------
// Stores a returned value as a VARIANT of the declared type (VT_EMPTY: the natural one). Ownership of
// BSTRs and interface references passes to the variant.
template <class R> void result_to_variant(R&& r, VARTYPE vt, VARIANT* out) {
    using U = std::remove_cvref_t<R>;
    // Initializing does not free an old value, so out must not own anything on entry.
    VariantInit(out);
    if constexpr (std::is_same_v<U, VARIANT>) {
        *out = r;
        // A returned VARIANT is passed on as it is; the declared type is not applied to it.
        return;
    } else if constexpr (std::is_same_v<U, char16_t*>) {
        out->vt = VT_BSTR;
        // The string is adopted, not copied, so it must be a real BSTR that the variant can free.
        out->bstrVal = r;
    } else if constexpr (std::is_same_v<U, const char16_t*>) {
        out->vt = VT_BSTR;
        // A const string still belongs to the member, so the variant gets a copy of its own.
        out->bstrVal = SysAllocString(r);
    } else if constexpr (std::is_same_v<U, SAFEARRAY*>) {
        VARTYPE elem = VT_VARIANT;
        // The array's own element type is used where it is known. A null array keeps VT_VARIANT,
        // giving VT_ARRAY | VT_VARIANT with a null pointer.
        if (r) SafeArrayGetVartype(r, &elem);
        out->vt = static_cast<VARTYPE>(VT_ARRAY | elem);
        out->parray = r;
        return;
    } else if constexpr (is_interface_ptr_v<U>) {
        // The declared type decides first; with VT_EMPTY the C++ type does. There is no AddRef,
        // because the member's returned reference moves into the variant.
        out->vt =
            (vt == VT_DISPATCH || (vt == VT_EMPTY && std::is_base_of_v<IDispatch, std::remove_pointer_t<U>>))
                ? VT_DISPATCH
                : VT_UNKNOWN;
        out->punkVal = static_cast<IUnknown*>(r);
        return;
    } else if constexpr (std::is_same_v<U, CY>) {
        out->vt = VT_CY;
        out->cyVal = r;
    } else if constexpr (std::is_enum_v<U>) {
        out->vt = VT_I4;
        out->lVal = static_cast<LONG>(r);
    } else {
        static_assert(std::is_arithmetic_v<U>, "unsupported result type");
        // Handled before the natural types so that any non-zero number becomes VARIANT_TRUE: a
        // returned 2 is stored as -1.
        if (vt == VT_BOOL) {
            out->vt = VT_BOOL;
            out->boolVal = r ? VARIANT_TRUE : VARIANT_FALSE;
            return;
        }
        // Numbers are first stored in a wide natural type: float as VT_R8, and signed types of up
        // to four bytes as VT_I4. The last line of the function then converts to the declared
        // type.
        if constexpr (std::is_floating_point_v<U>) {
            out->vt = VT_R8;
            out->dblVal = static_cast<double>(r);
        } else if constexpr (std::is_same_v<U, bool>) {
            out->vt = VT_BOOL;
            out->boolVal = r ? VARIANT_TRUE : VARIANT_FALSE;
        } else if constexpr (std::is_signed_v<U> && sizeof(U) <= 4) {
            out->vt = VT_I4;
            out->lVal = static_cast<LONG>(r);
        } else if constexpr (sizeof(U) <= 4) {
            out->vt = VT_UI4;
            out->ulVal = static_cast<ULONG>(r);
        } else if constexpr (std::is_signed_v<U>) {
            out->vt = VT_I8;
            out->llVal = static_cast<LONGLONG>(r);
        } else {
            out->vt = VT_UI8;
            out->ullVal = static_cast<ULONGLONG>(r);
        }
    }
    // An int16_t 5 declared as VT_I2 arrives here as VT_I4 and is converted in place. A double
    // declared as VT_DATE takes the same way. VT_EMPTY and VT_VARIANT ask for no particular type,
    // so the natural one stays.
    if (vt != VT_EMPTY && vt != VT_VARIANT && out->vt != vt) VariantChangeType(out, out, 0, vt);
}

// ---- thunks ---------------------------------------------------------------------------------------------
// A member of interface / class C returning HRESULT; `self` is a C*.
template <auto PM> HRESULT hresult_thunk(void* self, VARIANTARG* args, VARIANT*) {
    using T = member_traits<decltype(PM)>;
    // A void* carries no type, so self must have been made from a pointer to exactly this class.
    // For an inherited member, &Derived::f names the base class in its type, and cls is then that
    // base.
    auto* obj = static_cast<typename T::cls*>(self);
    // The index list 0 to arity-1 expands into one argument per parameter, and the lambda is
    // called at once. args[I] feeds parameter I, so the array must be in declaration order with at
    // least arity entries.
    return [&]<size_t... I>(std::index_sequence<I...>)->HRESULT {
        return (obj->*PM)(arg_from_variant<std::tuple_element_t<I, typename T::args>>(args[I])...);
    }
    (std::make_index_sequence<T::arity>{});
}

// A member of class D (or a base of D) that returns its value; `self` is a Root* (the object the dispatch
// map's owner hands over) that is statically cast to D*.
template <class Root, class D, auto PM, VARTYPE resultVt>
HRESULT value_thunk(void* self, VARIANTARG* args, VARIANT* result) {
    using T = member_traits<decltype(PM)>;
    // The two steps matter: going through Root lets the compiler adjust the address when Root is
    // not at the start of D. A direct cast from void* to D* would skip that adjustment.
    D* obj = static_cast<D*>(static_cast<Root*>(self));
    return [&]<size_t... I>(std::index_sequence<I...>)->HRESULT {
        if constexpr (std::is_void_v<typename T::ret>) {
            (obj->*PM)(arg_from_variant<std::tuple_element_t<I, typename T::args>>(args[I])...);
            // A member without a result leaves an empty variant, not whatever the caller's memory
            // held.
            if (result) VariantInit(result);
        } else {
            auto r = (obj->*PM)(arg_from_variant<std::tuple_element_t<I, typename T::args>>(args[I])...);
            // When the caller wants no result, a returned VARIANT, BSTR or interface reference
            // still belongs to the thunk, which has to release it here.
            if (result)
                result_to_variant(std::move(r), resultVt, result);
            else if constexpr (std::is_same_v<decltype(r), VARIANT>)
                VariantClear(&r);
            else if constexpr (std::is_same_v<decltype(r), BSTR>)
                SysFreeString(r);
            else if constexpr (is_interface_ptr_v<decltype(r)>) {
                if (r) r->Release();
            }
        }
        // The member's return value is its result, so it cannot carry a failure code; a call that
        // returns counts as a success.
        return S_OK;
    }
    (std::make_index_sequence<T::arity>{});
}

// ---- builders for interface tables
// --------------------------------------------------------------------------
struct ParamSpec {
    const char16_t* name;
    VARTYPE vt = VT_EMPTY; // VT_EMPTY: from the C++ type
    USHORT flags = 0;      // 0: in, or out for pointer types
    // Used together with PARAMFLAG_FHASDEFAULT, which the opt overloads taking a default set.
    DefaultValue def;
    const RecordInfoData* record = nullptr;
    // When set, it wins over the IID found from the C++ parameter type.
    const IID* iid = nullptr;
    // Implicit on purpose of use: a list such as {u"pVal"} converts to specs by itself. Both vt
    // and flags stay at zero, so make_params works them out from the C++ type.
    ParamSpec(const char16_t* n) : name(n) {} // NOLINT: a bare name is an in parameter
    ParamSpec(const char16_t* n, VARTYPE t, USHORT f = 0) : name(n), vt(t), flags(f) {}
};
inline ParamSpec in(const char16_t* name, VARTYPE vt = VT_EMPTY) {
    return {name, vt, PARAMFLAG_FIN};
}
// The caller names the pointed-to type and the by-reference bit is added here: VT_ARRAY |
// VT_VARIANT becomes VT_BYREF | VT_ARRAY | VT_VARIANT. VT_EMPTY stays bare, since with the bit
// added make_params would take it for an explicit type.
inline ParamSpec out(const char16_t* name, VARTYPE pointee = VT_EMPTY) {
    return {name, pointee == VT_EMPTY ? VARTYPE(VT_EMPTY) : VARTYPE(pointee | VT_BYREF), PARAMFLAG_FOUT};
}
inline ParamSpec inout(const char16_t* name, VARTYPE pointee = VT_EMPTY) {
    return {name, pointee == VT_EMPTY ? VARTYPE(VT_EMPTY) : VARTYPE(pointee | VT_BYREF),
            USHORT(PARAMFLAG_FIN | PARAMFLAG_FOUT)};
}
// Marks the parameter that callers see as the member's result, although in C++ it is an out
// pointer.
inline ParamSpec retval(const char16_t* name, VARTYPE pointee = VT_EMPTY) {
    return {name, pointee == VT_EMPTY ? VARTYPE(VT_EMPTY) : VARTYPE(pointee | VT_BYREF),
            USHORT(PARAMFLAG_FOUT | PARAMFLAG_FRETVAL)};
}
// An optional in parameter without default (VARIANT parameters then see VT_ERROR / DISP_E_PARAMNOTFOUND).
inline ParamSpec opt(const char16_t* name, VARTYPE vt = VT_EMPTY) {
    return {name, vt, USHORT(PARAMFLAG_FIN | PARAMFLAG_FOPT)};
}
// An optional in parameter with a default value.
inline ParamSpec opt(const char16_t* name, LONG def, VARTYPE vt = VT_EMPTY) {
    // The type of the second argument picks the overload: a VARTYPE declares the parameter's type
    // without a default, while a LONG is the default value itself.
    ParamSpec p{name, vt, USHORT(PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)};
    // The default has its own type, separate from p.vt, so a VT_I2 parameter can carry a VT_I4
    // default.
    p.def.vt = VT_I4;
    p.def.integer = def;
    return p;
}
inline ParamSpec opt(const char16_t* name, double def, VARTYPE vt = VT_EMPTY) {
    ParamSpec p{name, vt, USHORT(PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)};
    p.def.vt = VT_R8;
    p.def.real = def;
    return p;
}
inline ParamSpec opt(const char16_t* name, const char16_t* def, VARTYPE vt = VT_EMPTY) {
    ParamSpec p{name, vt, USHORT(PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT)};
    p.def.vt = VT_BSTR;
    p.def.text = def;
    return p;
}
inline ParamSpec record(const char16_t* name, const RecordInfoData& info) {
    ParamSpec p{name, VT_RECORD, PARAMFLAG_FIN};
    // The address is stored, so info must live as long as the table built from it.
    p.record = &info;
    return p;
}

namespace detail {
// Pairs specs with C++ parameters by position. The result has one entry per spec, while the thunk
// reads one argument per C++ parameter, so the two lists need the same length and order.
template <class Args, size_t... I>
std::vector<ParamInfo> make_params(std::initializer_list<ParamSpec> specs, std::index_sequence<I...>) {
    std::vector<ParamInfo> out;
    // The extra last element keeps the array from having zero length when the member takes no
    // parameters.
    const VARTYPE natural[] = {declared_vt_of<std::tuple_element_t<I, Args>>()..., VT_EMPTY};
    const IID* iids[] = {iid_of_param<std::tuple_element_t<I, Args>>()..., nullptr};
    size_t i = 0;
    for (const ParamSpec& s : specs) {
        ParamInfo p;
        p.name = s.name;
        // An explicit type wins, then the C++ type at the same position. A spec beyond the last
        // C++ parameter falls back to VT_VARIANT, and the bound check keeps the spare last element
        // from being used.
        p.vt = s.vt != VT_EMPTY ? s.vt : (i < sizeof...(I) ? natural[i] : VARTYPE(VT_VARIANT));
        p.flags = s.flags;
        // Needs p.vt settled first. An int32_t* parameter (VT_BYREF | VT_I4) becomes out, but
        // VARIANT* becomes in, because it may just as well pass an input by address.
        if (p.flags == 0)
            p.flags = (p.vt & VT_BYREF) && p.vt != (VT_BYREF | VT_VARIANT) ? PARAMFLAG_FOUT : PARAMFLAG_FIN;
        p.defaultValue = s.def;
        p.record = s.record;
        p.iid = s.iid ? s.iid : (i < sizeof...(I) ? iids[i] : nullptr);
        out.push_back(std::move(p));
        ++i;
    }
    return out;
}
} // namespace detail

// A method of interface I (returning HRESULT) as a table member.
template <auto PM>
MemberInfo member(INVOKEKIND kind, DISPID dispid, const char16_t* name,
                  std::initializer_list<ParamSpec> params = {}, SHORT slot = -1) {
    using T = member_traits<decltype(PM)>;
    // hresult_thunk hands the member's return value on as the status of the call, so a member
    // returning something else belongs with value_thunk.
    static_assert(std::is_same_v<typename T::ret, HRESULT>, "interface members return HRESULT");
    MemberInfo m;
    m.name = name;
    m.dispid = dispid;
    m.invkind = kind;
    m.vtableSlot = slot;
    // The C++ return value is described as a status; what the caller gets as a result comes
    // through a retval parameter.
    m.resultVt = VT_HRESULT;
    m.returnStyle = ReturnStyle::Hresult;
    m.params = detail::make_params<typename T::args>(params, std::make_index_sequence<T::arity>{});
    // The member pointer is a template argument, so the thunk is an ordinary function with no
    // state to store in the table.
    m.thunk = &hresult_thunk<PM>;
    return m;
}
template <auto PM>
MemberInfo method(DISPID dispid, const char16_t* name, std::initializer_list<ParamSpec> params = {},
                  SHORT slot = -1) {
    return member<PM>(INVOKE_FUNC, dispid, name, params, slot);
}
template <auto PM>
MemberInfo propget(DISPID dispid, const char16_t* name, std::initializer_list<ParamSpec> params = {u"pVal"},
                   SHORT slot = -1) {
    MemberInfo m = member<PM>(INVOKE_PROPERTYGET, dispid, name, params, slot);
    // The last parameter of a getter is its value, so an out parameter there is also marked as the
    // return value. For get_Item(int32_t, int32_t*) the index stays in and the pointer becomes out
    // and retval.
    if (!m.params.empty() && m.params.back().is_out()) m.params.back().flags |= PARAMFLAG_FRETVAL;
    return m;
}
// The new value is an ordinary in parameter. For a property with indexes the list given replaces
// the default, so it has to name the new value too, in last place.
template <auto PM>
MemberInfo propput(DISPID dispid, const char16_t* name, std::initializer_list<ParamSpec> params = {u"newVal"},
                   SHORT slot = -1) {
    return member<PM>(INVOKE_PROPERTYPUT, dispid, name, params, slot);
}
// Differs from propput in the invoke kind alone. Assigning an object by reference is a separate
// operation, so both kinds can share a dispid and are told apart by invkind.
template <auto PM>
MemberInfo propputref(DISPID dispid, const char16_t* name,
                      std::initializer_list<ParamSpec> params = {u"newVal"}, SHORT slot = -1) {
    return member<PM>(INVOKE_PROPERTYPUTREF, dispid, name, params, slot);
}

// A member that is only described (an event of a dispinterface, or a member of an interface whose
// implementation is elsewhere): parameters with explicit types.
MemberInfo described(INVOKEKIND kind, DISPID dispid, const char16_t* name,
                     std::initializer_list<ParamSpec> params, VARTYPE resultVt = VT_EMPTY, SHORT slot = -1);

// Fills in the vtable slots of an interface's members in table order (property get before put, as the
// members are listed), starting after the base interface's slots. Members with a slot keep it.
void assign_vtable_slots(TypeInfoData& type);

} // namespace vodid::com
