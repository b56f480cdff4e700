// The invoke engine: DISPPARAMS onto declared parameters, conversion, the call and its result.
#include <new>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/com/invoke_thunk.h"
#include "platform/com/type_info.h"

namespace vodid::com {

namespace {

// Lowers ASCII and Latin-1 capitals, which lie 32 below their small letters: 0xC9 becomes 0xE9.
// 0xD7 is excluded because it is the multiplication sign. Other characters stay as they are, so
// they match only exactly.
char16_t fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
    return c;
}

// Address of the value inside a variant, for a VT_BYREF variant pointing at it.
void* value_address(VARIANT& v, VARTYPE base) {
    if (base == VT_VARIANT) return &v;
    // On the platform a DECIMAL overlays the whole VARIANT, while the other values start at the
    // common union offset that llVal stands for.
    if (base == VT_DECIMAL) return &v.decVal;
    return &v.llVal;
}

// A zero value of type base in store (VT_EMPTY for VARIANT).
void zero_of(VARIANT& store, VARTYPE base) {
    VariantInit(&store);
    if (base != VT_VARIANT) store.vt = base;
}

// Callers pass this error value in place of an optional argument they leave out.
bool is_missing_marker(const VARIANT& v) {
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// One parameter on its way to the thunk. After conversion call may point into store of the same
// slot, so a slot must not move from then on.
struct ArgSlot {
    // Holds a value made for this call, or an interface pointer borrowed from the caller.
    VARIANT store;
    // What the thunk receives; a shallow copy or a pointer, never cleared itself.
    VARIANT call;
    // True when store must be cleared after the call.
    bool owned = false;
    // The caller's variant that takes over store once the call has succeeded.
    VARIANT* writeBack = nullptr;
    ArgSlot() {
        VariantInit(&store);
        VariantInit(&call);
    }
};

// Supplies a parameter without an argument: the declared default, else the missing marker for a
// VARIANT, else a zero value of the type.
HRESULT fill_missing(const ParamInfo& p, ArgSlot& s) {
    const VARTYPE base = static_cast<VARTYPE>(p.vt & ~VT_BYREF);
    if (p.defaultValue.vt != VT_EMPTY) {
        p.defaultValue.to_variant(&s.store);
        s.owned = true;
        // A default may be declared in another type than the parameter, such as VT_I4 for a VT_I2
        // parameter.
        if (base != VT_VARIANT && s.store.vt != base) {
            HRESULT hr = VariantChangeType(&s.store, &s.store, 0, base);
            if (FAILED(hr)) return DISP_E_TYPEMISMATCH;
        }
    } else if (base == VT_VARIANT) {
        s.store.vt = VT_ERROR;
        s.store.scode = DISP_E_PARAMNOTFOUND;
    } else {
        zero_of(s.store, base);
    }
    // A by-reference parameter gets the address of the stored value; otherwise call is a shallow
    // copy, and only store is cleared later.
    if (p.vt & VT_BYREF) {
        s.call.vt = p.vt;
        s.call.byref = value_address(s.store, base);
    } else {
        s.call = s.store;
    }
    return S_OK;
}

// Accepts an object pointer, direct or by reference, and turns VT_EMPTY and VT_NULL into a null
// pointer. No other type is converted.
HRESULT convert_interface(const ParamInfo& p, const VARIANT& src, ArgSlot& s) {
    const VARTYPE d = p.vt;
    IUnknown* punk = nullptr;
    const VARTYPE t = static_cast<VARTYPE>(src.vt & ~VT_BYREF);
    if (t == VT_UNKNOWN || t == VT_DISPATCH) {
        punk = (src.vt & VT_BYREF) ? *src.ppunkVal : src.punkVal;
    } else if (src.vt != VT_EMPTY && src.vt != VT_NULL) {
        return DISP_E_TYPEMISMATCH;
    }
    s.store.vt = d;
    s.store.punkVal = nullptr;
    if (punk) {
        const IID& want = p.iid ? *p.iid : (d == VT_DISPATCH ? IID_IDispatch : IID_IUnknown);
        // With no specific interface declared and the same variant type, the pointer is lent
        // without a new reference, so owned stays false. Otherwise the reference from
        // QueryInterface is the slot's to release.
        if (!p.iid && t == d) {
            s.store.punkVal = punk; // the caller's reference
        } else {
            void* q = nullptr;
            if (FAILED(punk->QueryInterface(want, &q)) || !q) return DISP_E_TYPEMISMATCH;
            s.store.punkVal = static_cast<IUnknown*>(q);
            s.owned = true;
        }
    }
    s.call = s.store;
    return S_OK;
}

// Fits one argument to its declared type. Exact matches come first and pass the caller's data
// without a copy; the later cases build a converted value in store. A mismatch gives
// DISP_E_TYPEMISMATCH.
HRESULT convert_arg(const ParamInfo& p, VARIANT& a, ArgSlot& s) {
    const VARTYPE d = p.vt;
    if (d & VT_BYREF) {
        const VARTYPE base = static_cast<VARTYPE>(d & ~VT_BYREF);
        // The callee writes straight into the caller's variable, so no write-back is needed.
        if (a.vt == d) {
            s.call = a;
            return S_OK;
        }
        // A reference to a VARIANT for a typed pointer needs a typed temporary. For a VT_I4
        // pointer and a variable holding the string "5", the callee sees 5, and the variable holds
        // a VT_I4 afterwards.
        if (a.vt == (VT_BYREF | VT_VARIANT) && a.pvarVal) {
            VARIANT* inner = a.pvarVal;
            if (inner->vt == d) {
                s.call = *inner;
                return S_OK;
            }
            // Only an in parameter starts from the variable's current value; a pure out parameter
            // or an empty variable starts from zero.
            if (p.is_in() && inner->vt != VT_EMPTY) {
                VARIANT tmp;
                VariantInit(&tmp);
                if (FAILED(VariantCopyInd(&tmp, inner))) return DISP_E_TYPEMISMATCH;
                HRESULT hr =
                    (base == VT_VARIANT || tmp.vt == base) ? S_OK : VariantChangeType(&tmp, &tmp, 0, base);
                if (FAILED(hr)) {
                    VariantClear(&tmp);
                    return DISP_E_TYPEMISMATCH;
                }
                s.store = tmp;
            } else {
                zero_of(s.store, base);
            }
            s.owned = true;
            s.call.vt = d;
            s.call.byref = value_address(s.store, base);
            s.writeBack = inner;
            return S_OK;
        }
        if (base == VT_VARIANT) { // a value for a VARIANT* parameter: the callee works on a copy
            if (FAILED(VariantCopy(&s.store, &a))) return DISP_E_TYPEMISMATCH;
            s.owned = true;
            s.call.vt = d;
            s.call.pvarVal = &s.store;
            return S_OK;
        }
        // A plain value has no variable to write to, so a VT_I4 argument for a VT_I4 pointer is
        // refused.
        return DISP_E_TYPEMISMATCH;
    }

    // For by-value parameters, one level of reference to a VARIANT is looked through first.
    const VARIANT* src = (a.vt == (VT_BYREF | VT_VARIANT) && a.pvarVal) ? a.pvarVal : &a;
    if (d == VT_VARIANT) {
        s.call = *src;
        return S_OK;
    }
    if (d & VT_ARRAY) {
        if (!(src->vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
        // Arrays are lent, not copied; for a by-reference one the pointer is followed so the
        // callee gets the array itself.
        if (src->vt & VT_BYREF) {
            s.call.vt = static_cast<VARTYPE>(src->vt & ~VT_BYREF);
            s.call.parray = *src->pparray;
        } else {
            s.call = *src;
        }
        return S_OK;
    }
    if (d == VT_RECORD) {
        if ((src->vt & VT_TYPEMASK) != VT_RECORD) return DISP_E_TYPEMISMATCH;
        s.call = *src;
        // Both forms of a record variant carry the record pointer directly, so dropping the
        // by-reference flag is enough.
        s.call.vt = VT_RECORD;
        return S_OK;
    }
    if (d == VT_UNKNOWN || d == VT_DISPATCH) return convert_interface(p, *src, s);
    if (src->vt == d) {
        s.call = *src;
        return S_OK;
    }
    VARIANT tmp;
    VariantInit(&tmp);
    // Makes a copy of the caller's value with references followed, so clearing it later cannot
    // touch the original. A VT_I4 reference for a VT_I4 parameter is done after this step, while
    // the string "12" still has to be converted to 12.
    if (FAILED(VariantCopyInd(&tmp, src))) return DISP_E_TYPEMISMATCH;
    HRESULT hr = tmp.vt == d ? S_OK : VariantChangeType(&tmp, &tmp, 0, d);
    if (FAILED(hr)) {
        VariantClear(&tmp);
        return DISP_E_TYPEMISMATCH;
    }
    s.store = tmp;
    s.owned = true;
    s.call = s.store;
    return S_OK;
}

} // namespace

bool names_equal_nocase(const char16_t* a, const char16_t* b) {
    // Null equals only null.
    if (!a || !b) return a == b;
    while (*a && *b) {
        if (fold(*a) != fold(*b)) return false;
        ++a;
        ++b;
    }
    // At least one string has ended here, so this holds only when both have: "ab" and "abc"
    // compare 0 with c and differ.
    return *a == *b;
}

// Overwrites v without clearing it, so v must not own anything. A string default is newly
// allocated and becomes the receiver's to free.
void DefaultValue::to_variant(VARIANT* v) const {
    VariantInit(v);
    switch (vt) {
    case VT_EMPTY:
        return;
    case VT_BSTR:
        v->vt = VT_BSTR;
        v->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return;
    case VT_R4:
        v->vt = VT_R4;
        v->fltVal = static_cast<float>(real);
        return;
    case VT_R8:
    case VT_DATE:
        v->vt = vt;
        v->dblVal = real;
        return;
    case VT_BOOL:
        v->vt = VT_BOOL;
        // VARIANT_TRUE is -1, so a stored 1 cannot be copied as it is.
        v->boolVal = integer ? VARIANT_TRUE : VARIANT_FALSE;
        return;
    case VT_ERROR:
        v->vt = VT_ERROR;
        v->scode = static_cast<SCODE>(integer);
        return;
    case VT_I4:
        v->vt = VT_I4;
        v->lVal = static_cast<LONG>(integer);
        return;
    default:
        // Remaining types start as a 64-bit integer and are converted to the declared type.
        v->vt = VT_I8;
        v->llVal = integer;
        if (vt != VT_I8) VariantChangeType(v, v, 0, vt);
        return;
    }
}

int MemberInfo::retval_index() const {
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].is_retval()) return static_cast<int>(i);
    return -1;
}

// The retval parameter is not counted because callers receive it as the result.
int MemberInfo::caller_param_count() const {
    return static_cast<int>(params.size()) - (retval_index() >= 0 ? 1 : 0);
}

// Several members may share a DISPID, such as the get and put of one property. An exact match with
// the invoke kind returns at once; the first near match is kept and used only if the loop finds
// nothing better.
const MemberInfo* TypeInfoData::find_member(DISPID dispid, WORD wFlags) const {
    const MemberInfo* fallback = nullptr;
    const bool wantPut = (wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    for (const MemberInfo& m : members) {
        if (m.dispid != dispid) continue;
        if (wantPut) {
            if ((wFlags & DISPATCH_PROPERTYPUT) && m.invkind == INVOKE_PROPERTYPUT) return &m;
            if ((wFlags & DISPATCH_PROPERTYPUTREF) && m.invkind == INVOKE_PROPERTYPUTREF) return &m;
            // An object put by value or by reference reaches the one put the member has.
            if (!fallback && (m.invkind == INVOKE_PROPERTYPUT || m.invkind == INVOKE_PROPERTYPUTREF))
                fallback = &m;
            // Keeps a put from resolving to a get or a method.
            continue;
        }
        if ((wFlags & DISPATCH_METHOD) && m.invkind == INVOKE_FUNC) return &m;
        if ((wFlags & DISPATCH_PROPERTYGET) && m.invkind == INVOKE_PROPERTYGET) return &m;
        // A get of a method that returns a value, or a method call of a property get.
        if (!fallback && ((wFlags & DISPATCH_PROPERTYGET) && m.invkind == INVOKE_FUNC)) fallback = &m;
        if (!fallback && ((wFlags & DISPATCH_METHOD) && m.invkind == INVOKE_PROPERTYGET)) fallback = &m;
    }
    return fallback;
}

// Searches this table only, and the first entry with the name wins. GetIDsOfNamesTable walks the
// bases.
const MemberInfo* TypeInfoData::find_member_by_name(const char16_t* name) const {
    for (const MemberInfo& m : members)
        if (names_equal_nocase(m.name.c_str(), name)) return &m;
    return nullptr;
}

const MemberInfo* TypeInfoData::find_member_by_slot(SHORT slot) const {
    for (const TypeInfoData* t = this; t; t = t->base)
        for (const MemberInfo& m : t->members)
            if (m.vtableSlot == slot) return &m;
    return nullptr;
}

SHORT TypeInfoData::first_own_slot() const {
    // IUnknown fills slots 0 to 2 and IDispatch 3 to 6, so a root interface starts its own members
    // at 3 or 7.
    if (!base) return (kind == TKIND_DISPATCH || (flags & (TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE))) ? 7 : 3;
    // Starting one below the base's first slot makes an empty base yield that same slot. A base
    // with members in 7, 8 and 9 yields 10.
    SHORT last = static_cast<SHORT>(base->first_own_slot() - 1);
    for (const MemberInfo& m : base->members)
        last = std::max(last, m.vtableSlot);
    return static_cast<SHORT>(last + 1);
}

// Builds a table entry from a short description: a parameter without a type becomes a VARIANT, and
// one without flags an in parameter. The thunk is not set here, and InvokeMember refuses a member
// without one.
MemberInfo described(INVOKEKIND kind, DISPID dispid, const char16_t* name,
                     std::initializer_list<ParamSpec> params, VARTYPE resultVt, SHORT slot) {
    MemberInfo m;
    m.name = name;
    m.dispid = dispid;
    m.invkind = kind;
    m.vtableSlot = slot;
    m.resultVt = resultVt;
    m.returnStyle = resultVt == VT_HRESULT ? ReturnStyle::Hresult : ReturnStyle::Value;
    for (const ParamSpec& s : params) {
        ParamInfo p;
        p.name = s.name;
        p.vt = s.vt == VT_EMPTY ? VARTYPE(VT_VARIANT) : s.vt;
        p.flags = s.flags ? s.flags : USHORT(PARAMFLAG_FIN);
        p.defaultValue = s.def;
        p.record = s.record;
        p.iid = s.iid;
        m.params.push_back(std::move(p));
    }
    return m;
}

// A negative slot means unassigned. Starting at 7, the slots {-1, 10, -1} become {7, 10, 11}. Base
// tables must be numbered first, because the starting slot is computed from theirs.
void assign_vtable_slots(TypeInfoData& type) {
    SHORT next = type.first_own_slot();
    for (MemberInfo& m : type.members) {
        if (m.vtableSlot >= 0)
            next = static_cast<SHORT>(std::max<int>(next, m.vtableSlot + 1));
        else
            m.vtableSlot = next++;
    }
}

// Maps the arguments to parameters, converts them into slots, calls the thunk and hands back
// results. The caller's result variant is overwritten without being cleared, and only on success.
HRESULT InvokeMember(const MemberInfo& m, void* self, WORD wFlags, DISPPARAMS* dp, VARIANT* pVarResult,
                     EXCEPINFO* pExcepInfo, UINT* puArgErr, HRESULT* pMemberResult) {
    if (!m.thunk) return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!dp) dp = &none;
    // The first test also keeps the unsigned cArgs - cNamedArgs below from wrapping.
    if (dp->cNamedArgs > dp->cArgs || (dp->cArgs && !dp->rgvarg) ||
        (dp->cNamedArgs && !dp->rgdispidNamedArgs))
        return E_INVALIDARG;
    auto setErr = [&](UINT i) {
        if (puArgErr) *puArgErr = i;
    };

    const int n = static_cast<int>(m.params.size());
    const int ret = m.retval_index();
    const bool isPut = (m.invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) != 0;
    if (isPut != ((wFlags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0))
        return DISP_E_MEMBERNOTFOUND;
    int valueIndex = -1;
    if (isPut) {
        // The new value of a put is its last parameter that is not the retval; parameters before
        // it are indexes.
        for (int i = n - 1; i >= 0; --i)
            if (i != ret) {
                valueIndex = i;
                break;
            }
    }

    std::vector<int> src(n, -1); // index into rgvarg for each parameter
    // Named arguments come first in rgvarg, so j indexes both arrays. Apart from
    // DISPID_PROPERTYPUT, an id is the parameter's index, as GetIDsOfNamesTable returns it.
    for (UINT j = 0; j < dp->cNamedArgs; ++j) {
        const DISPID id = dp->rgdispidNamedArgs[j];
        int target;
        if (id == DISPID_PROPERTYPUT) {
            if (!isPut || valueIndex < 0) {
                setErr(j);
                return DISP_E_PARAMNOTFOUND;
            }
            target = valueIndex;
        } else {
            if (id < 0 || id >= n || id == ret || id == valueIndex) {
                setErr(j);
                return DISP_E_PARAMNOTFOUND;
            }
            target = id;
        }
        // The same parameter was named twice.
        if (src[target] != -1) {
            setErr(j);
            return DISP_E_PARAMNOTFOUND;
        }
        src[target] = static_cast<int>(j);
    }
    if (isPut && (valueIndex < 0 || src[valueIndex] == -1)) return DISP_E_PARAMNOTOPTIONAL;

    std::vector<int> order; // parameters filled by position
    for (int i = 0; i < n; ++i)
        if (i != ret && i != valueIndex) order.push_back(i);
    const UINT positional = dp->cArgs - dp->cNamedArgs;
    if (positional > order.size()) return DISP_E_BADPARAMCOUNT;
    for (UINT k = 0; k < positional; ++k) {
        const int t = order[k];
        // Positional arguments are read from the end. For f(a, b, c) with c named, rgvarg is {c,
        // b, a}: a comes from index 2, b from 1, and index 0 is already bound to c.
        const UINT idx = dp->cArgs - 1 - k;
        if (src[t] != -1) {
            setErr(idx);
            return DISP_E_PARAMNOTFOUND;
        }
        src[t] = static_cast<int>(idx);
    }
    for (int t : order) {
        // A missing argument counts as a wrong number when nothing but a put's value was named,
        // and as a missing required parameter otherwise.
        if (src[t] == -1 && !m.params[t].is_optional())
            return dp->cNamedArgs == (isPut ? 1u : 0u) ? DISP_E_BADPARAMCOUNT : DISP_E_PARAMNOTOPTIONAL;
    }

    // Sized once and never grown, because call entries may point into their slot's store.
    std::vector<ArgSlot> slots(n);
    auto cleanup = [&] {
        for (ArgSlot& s : slots)
            if (s.owned) VariantClear(&s.store);
    };
    for (int i = 0; i < n; ++i) {
        const ParamInfo& p = m.params[i];
        ArgSlot& s = slots[i];
        // The caller does not supply the retval; the callee gets a pointer to a zero value here.
        if (i == ret) {
            const VARTYPE base = static_cast<VARTYPE>(p.vt & ~VT_BYREF);
            zero_of(s.store, base);
            s.owned = true;
            s.call.vt = static_cast<VARTYPE>(base | VT_BYREF);
            s.call.byref = value_address(s.store, base);
            continue;
        }
        VARIANT* a = src[i] >= 0 ? &dp->rgvarg[src[i]] : nullptr;
        // An explicitly omitted argument is treated as absent, so the default applies.
        if (a && p.is_optional() && is_missing_marker(*a)) a = nullptr;
        HRESULT hr = a ? convert_arg(p, *a, s) : fill_missing(p, s);
        if (FAILED(hr)) {
            if (a) setErr(static_cast<UINT>(src[i]));
            cleanup();
            return hr;
        }
    }

    // Holding at least one element gives the thunk a usable pointer even without parameters.
    std::vector<VARIANT> call(n > 0 ? n : 1);
    for (int i = 0; i < n; ++i)
        call[i] = slots[i].call;
    VARIANT value;
    VariantInit(&value);
    HRESULT hr;
    // Error info left from an earlier failure on this thread must not describe this call's.
    if (m.returnStyle == ReturnStyle::Hresult) SetErrorInfo(0, nullptr);
    // C++ exceptions are turned into error results here so that none reaches the COM caller.
    try {
        hr = m.thunk(self, call.data(), m.returnStyle == ReturnStyle::Value ? &value : nullptr);
    } catch (const COleDispatchException& e) {
        fill_excepinfo(pExcepInfo, e);
        cleanup();
        return DISP_E_EXCEPTION;
    } catch (const COleException& e) {
        hr = e.m_sc;
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    } catch (...) {
        hr = E_UNEXPECTED;
    }
    // A failing member is reported as DISP_E_EXCEPTION, with its own HRESULT passed on to the
    // exception details.
    if (FAILED(hr)) {
        fill_excepinfo_from_hresult(pExcepInfo, hr);
        cleanup();
        return DISP_E_EXCEPTION;
    }
    // Runs only after success, so a failed call leaves these variables unchanged. The value moves
    // to the caller, and clearing owned stops cleanup from freeing it again.
    for (ArgSlot& s : slots) {
        if (!s.writeBack) continue;
        VariantClear(s.writeBack);
        *s.writeBack = s.store;
        s.owned = false;
    }
    if (ret >= 0) {
        // Without a result variant the slot stays owned, and cleanup frees the value.
        if (pVarResult) {
            *pVarResult = slots[ret].store;
            slots[ret].owned = false;
        }
    } else if (m.returnStyle == ReturnStyle::Value) {
        if (pVarResult)
            *pVarResult = value;
        else
            VariantClear(&value);
    } else if (pVarResult) {
        VariantInit(pVarResult);
    }
    cleanup();
    // Invoke itself returns S_OK, so this is how a caller can tell success codes such as S_FALSE
    // apart.
    if (pMemberResult) *pMemberResult = hr;
    return S_OK;
}

// Looks in the type's own table before its bases, so the nearest definition is the one called.
HRESULT InvokeTable(const TypeInfoData& type, void* self, DISPID dispid, WORD wFlags, DISPPARAMS* pDispParams,
                    VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr, HRESULT* pMemberResult) {
    const MemberInfo* m = type.find_member(dispid, wFlags);
    if (!m) {
        // Inherited members of an interface table.
        for (const TypeInfoData* b = type.base; b && !m; b = b->base)
            m = b->find_member(dispid, wFlags);
        if (!m) return DISP_E_MEMBERNOTFOUND;
    }
    return InvokeMember(*m, self, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr, pMemberResult);
}

// For {"Open", "mode"}, with mode the second parameter, the result is the DISPID of Open and then
// 1. Each entry is filled even on failure, with DISPID_UNKNOWN marking the names not found.
HRESULT GetIDsOfNamesTable(const TypeInfoData& type, LPOLESTR* rgszNames, UINT cNames, DISPID* rgDispId) {
    if (cNames == 0) return E_INVALIDARG;
    if (!rgszNames || !rgDispId) return E_POINTER;
    const MemberInfo* m = nullptr;
    for (const TypeInfoData* t = &type; t && !m; t = t->base)
        m = t->find_member_by_name(rgszNames[0]);
    HRESULT hr = S_OK;
    rgDispId[0] = m ? m->dispid : DISPID_UNKNOWN;
    if (!m) hr = DISP_E_UNKNOWNNAME;
    for (UINT i = 1; i < cNames; ++i) {
        rgDispId[i] = DISPID_UNKNOWN;
        if (m) {
            for (size_t k = 0; k < m->params.size(); ++k)
                if (names_equal_nocase(m->params[k].name.c_str(), rgszNames[i]))
                    rgDispId[i] = static_cast<DISPID>(k);
        }
        if (rgDispId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

} // namespace vodid::com
