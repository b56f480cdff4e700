// The serving side of requests: decoding on the reader thread, the call in the target's apartment, and
// the reply body.
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/enum_variant.h"
#include "platform/com/error_info.h"
#include "platform/com/type_info.h"
#include "platform/rpc/connection.h"

namespace vodid::rpc {
namespace {

using vodid::com::TypeInfoData;

// Walks from t itself up the base chain. A table counts when it is IDispatch, is of dispatch kind
// or is marked dual. A null t gives false, and the limit of 32 steps ends the walk on a looping
// base chain.
bool derives_from_dispatch(const TypeInfoData* t) {
    for (int depth = 0; t && depth < 32; t = t->base, ++depth) {
        if (IsEqualIID(t->guid, IID_IDispatch)) return true;
        if (t->kind == TKIND_DISPATCH || (t->flags & TYPEFLAG_FDUAL)) return true;
    }
    return false;
}

// How a member of interface iid is called: through IDispatch::Invoke, or through the table's thunks
// for a custom interface.
struct DispatchTarget {
    IDispatch* dispatch = nullptr; // not counted
    // Set by resolve_dispatch only for a custom interface. For a dual one it stays null, which is
    // why vtable_of looks the table up again.
    const TypeInfoData* table = nullptr;
};

// Resolves target (a reference to interface iid) into a way to call it; E_NOINTERFACE when iid is
// neither dispatch-based nor described here, so a pointer is never used through the wrong table.
HRESULT resolve_dispatch(IUnknown* target, REFIID iid, DispatchTarget& out) {
    if (IsEqualIID(iid, IID_IDispatch)) {
        // The cast through void* reuses the pointer unadjusted. That is right only because target
        // already points at interface iid, whose function table starts with the IDispatch entries.
        out.dispatch = static_cast<IDispatch*>(static_cast<void*>(target));
        return S_OK;
    }
    const TypeInfoData* t = vodid::com::find_type_info(iid);
    if (t && (t->kind == TKIND_DISPATCH || derives_from_dispatch(t))) {
        out.dispatch = static_cast<IDispatch*>(static_cast<void*>(target));
        return S_OK;
    }
    if (t && t->kind == TKIND_INTERFACE) {
        out.table = t;
        return S_OK;
    }
    // Unknown here: usable when the object answers the interface with its IDispatch.
    IDispatch* d = nullptr;
    if (SUCCEEDED(target->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d))) && d) {
        // Only the identical pointer proves that target's own table holds the IDispatch entries.
        // An object that keeps IDispatch in another base answers with a different address, and
        // calling Invoke through target would then hit a wrong slot.
        const bool same = static_cast<void*>(d) == static_cast<void*>(target);
        // Dropping the reference at once is fine: out.dispatch is uncounted and lives on the
        // reference behind target.
        d->Release();
        if (same) {
            out.dispatch = static_cast<IDispatch*>(static_cast<void*>(target));
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

// Address of the value a typed by-reference argument points at.
void* value_address(VARIANT& v) {
    // A DECIMAL overlays the whole VARIANT from its first byte, with vt in its reserved word,
    // while other values sit in the union after the type fields.
    if (v.vt == VT_DECIMAL) return &v.decVal;
    return &v.llVal;
}

// One Invoke request. The constructor decodes everything up front, run makes the call and writes
// the reply, and values_ owns the arguments from decoding until the destructor.
class InvokeCall final : public PreparedCall {
public:
    // The order of the reads is the wire format: DISPID, flags, locale, option bits, the two
    // counts, the named DISPIDs, then a mode and a value per argument.
    InvokeCall(Connection& c, REFIID iid, WireReader& r) : c_(c), iid_(iid) {
        dispid_ = r.get_i32();
        flags_ = r.get_u16();
        lcid_ = r.get_u32();
        const uint8_t how = r.get_u8();
        if (how & ~kInvokeFlagsAll) throw WireError("bad invoke flags");
        wantResult_ = how & kInvokeWantsResult;
        giveExcepInfo_ = how & kInvokeHasExcepInfo;
        vtableCall_ = how & kInvokeVtableCall;
        const uint32_t n = r.get_count(3); // mode and type at least
        const uint32_t named = r.get_count(4);
        // Named arguments occupy the first entries of the argument array, so each needs a value. A
        // property put with one value has n = 1 and named = 1.
        if (named > n) throw WireError("more named arguments than arguments");
        for (uint32_t i = 0; i < named; ++i)
            named_.push_back(r.get_i32());
        // Sized once, before anything is read: run hands out pointers into these elements, so the
        // vector must not grow afterwards.
        values_.resize(n);
        modes_.resize(n);
        for (VARIANT& v : values_)
            VariantInit(&v);
        for (uint32_t i = 0; i < n; ++i) {
            modes_[i] = r.get_u8();
            // Mode 0 passes the value itself, 1 a reference to the typed value, 2 a reference to
            // the whole VARIANT.
            if (modes_[i] > 2) throw WireError("bad argument mode");
            read_variant(r, values_[i], c_);
            // A typed reference needs a type; an empty or null one is passed as a VARIANT reference.
            if (modes_[i] == 1 && (values_[i].vt == VT_EMPTY || values_[i].vt == VT_NULL)) modes_[i] = 2;
        }
    }
    // Also frees what the callee stored through a reference, since those references point into
    // values_. This happens after run has written the new values to the reply.
    ~InvokeCall() override {
        for (VARIANT& v : values_)
            VariantClear(&v);
    }

    // Builds borrowed arguments over values_, calls the member, then writes the reply: argument
    // error, exception fields if there are any, result flag and result, and the changed references
    // by index. When the target cannot be resolved, the body stays empty.
    HRESULT run(IUnknown* target, WireWriter& out) override {
        DispatchTarget how;
        HRESULT hr = resolve_dispatch(target, iid_, how);
        if (FAILED(hr)) return hr;
        const size_t n = values_.size();
        std::vector<VARIANT> args(n);
        for (size_t i = 0; i < n; ++i) {
            if (modes_[i] == 0) {
                args[i] = values_[i]; // shallow: values_ keeps ownership
            } else if (modes_[i] == 1) {
                // For example, a VT_I4 value (3) is passed as 0x4003, with byref pointing into
                // values_[i], so the callee writes straight into the storage that is sent back.
                args[i].vt = VT_BYREF | values_[i].vt;
                args[i].byref = value_address(values_[i]);
            } else {
                // Here the callee may change the type as well as the value, and the reply carries
                // whatever type values_[i] then has.
                args[i].vt = VT_BYREF | VT_VARIANT;
                args[i].pvarVal = &values_[i];
            }
        }
        DISPPARAMS dp{args.data(), named_.empty() ? nullptr : named_.data(), static_cast<UINT>(n),
                      static_cast<UINT>(named_.size())};
        VARIANT result;
        VariantInit(&result);
        EXCEPINFO ei{};
        UINT argErr = 0;
        VARIANT* res = wantResult_ ? &result : nullptr;
        // The callee sees what the caller passed: its locale, and a null EXCEPINFO for a null one.
        EXCEPINFO* pei = giveExcepInfo_ ? &ei : nullptr;
        // Null when the caller did not ask for a vtable call or the member has no thunk; the call
        // then takes one of the two branches below.
        const vodid::com::TypeInfoData* vtable = vtableCall_ ? vtable_of(how) : nullptr;
        if (vtable) {
            // In place of the caller's vtable call, through the interface's own function table: the
            // member's HRESULT goes back as it returned it.
            HRESULT member = S_OK;
            // Two results come back: hr tells whether the call could be made, member what the
            // method returned. If the method returns S_FALSE, hr becomes S_FALSE rather than S_OK.
            hr = vodid::com::InvokeTable(*vtable, target, dispid_, flags_, &dp, res, pei, &argErr, &member);
            if (SUCCEEDED(hr)) hr = member;
        } else if (how.dispatch) {
            hr = how.dispatch->Invoke(dispid_, IID_NULL, lcid_, flags_, &dp, res, pei, &argErr);
        } else {
            // resolve_dispatch succeeded without a dispatch pointer, so how.table is set here.
            hr = vodid::com::InvokeTable(*how.table, target, dispid_, flags_, &dp, res, pei, &argErr);
        }
        // A callee that changed a typed reference's value keeps its type: values_ already holds it.
        try {
            out.put_u32(argErr);
            if (hr == DISP_E_EXCEPTION) {
                // A callee may postpone filling in the exception text, so this must run before the
                // fields are read.
                if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
                out.put_u16(ei.wCode);
                out.put_i32(ei.scode);
                out.put_u32(ei.dwHelpContext);
                out.put_bstr(ei.bstrSource);
                out.put_bstr(ei.bstrDescription);
                out.put_bstr(ei.bstrHelpFile);
            }
            out.put_u8(wantResult_ ? 1 : 0);
            if (wantResult_) write_variant(out, result, c_);
            // The count precedes the entries. Modes 0, 1, 2, 0 give outs = 2, followed by index 1
            // with its value and index 2 with its value. They are sent whether or not the call
            // succeeded.
            uint32_t outs = 0;
            for (uint8_t m : modes_)
                outs += m != 0;
            out.put_u32(outs);
            for (size_t i = 0; i < n; ++i) {
                if (!modes_[i]) continue;
                out.put_u32(static_cast<uint32_t>(i));
                write_variant(out, values_[i], c_);
            }
        } catch (const WireError&) {
            // A value that cannot be sent may leave a half-written body. It is replaced by a
            // complete one in the same layout: no argument error, no result, no references. The
            // new hr is not DISP_E_EXCEPTION, so no exception fields belong in it.
            out.buf.clear();
            out.put_u32(0);
            out.put_u8(0);
            out.put_u32(0);
            hr = DISP_E_BADVARTYPE;
        }
        // Reached after a normal reply and after the fallback one; result and the exception
        // strings belong to this call and are freed here.
        VariantClear(&result);
        vodid::com::clear_excepinfo(&ei);
        return hr;
    }

private:
    // The table whose thunks call member dispid_ of iid_ through its function table: the custom
    // interface's, or a dual interface's (its table describes the vtable too); null otherwise.
    const vodid::com::TypeInfoData* vtable_of(const DispatchTarget& how) const {
        const TypeInfoData* t = how.table ? how.table : vodid::com::find_type_info(iid_);
        if (!t || !(t->kind == TKIND_INTERFACE || (t->flags & TYPEFLAG_FDUAL))) return nullptr;
        // The nearest table that describes the member decides, but t is returned rather than b,
        // because target points at the interface t describes. A member without a thunk gives null.
        for (const TypeInfoData* b = t; b; b = b->base)
            if (const vodid::com::MemberInfo* m = b->find_member(dispid_, flags_))
                return m->thunk ? t : nullptr;
        return nullptr;
    }

    // Used for decoding and again in run, so the connection must outlive the prepared call.
    Connection& c_;
    const IID iid_;
    DISPID dispid_ = 0;
    WORD flags_ = 0;
    LCID lcid_ = 0;
    bool wantResult_ = false;
    bool giveExcepInfo_ = false;
    bool vtableCall_ = false;
    std::vector<DISPID> named_;
    std::vector<VARIANT> values_;
    std::vector<uint8_t> modes_;
};

class GetIdsCall final : public PreparedCall {
public:
    GetIdsCall(REFIID iid, WireReader& r) : iid_(iid) {
        lcid_ = r.get_u32();
        const uint32_t n = r.get_count(4);
        if (n == 0) throw WireError("no names");
        for (uint32_t i = 0; i < n; ++i)
            names_.push_back(r.get_text());
    }
    HRESULT run(IUnknown* target, WireWriter& out) override {
        DispatchTarget how;
        HRESULT hr = resolve_dispatch(target, iid_, how);
        // Prefilled so that the reply has one id per name even when the target cannot be resolved.
        std::vector<DISPID> ids(names_.size(), DISPID_UNKNOWN);
        if (SUCCEEDED(hr)) {
            std::vector<LPOLESTR> ptrs;
            // The pointers refer to the strings in names_, which must stay unchanged until the
            // call returns.
            for (auto& s : names_)
                ptrs.push_back(s.data());
            UINT n = static_cast<UINT>(ptrs.size());
            hr = how.dispatch ? how.dispatch->GetIDsOfNames(IID_NULL, ptrs.data(), n, lcid_, ids.data())
                              : vodid::com::GetIDsOfNamesTable(*how.table, ptrs.data(), n, ids.data());
        }
        // Written on failure too: GetIDsOfNames can fail with DISP_E_UNKNOWNNAME and still have
        // found some of the ids.
        out.put_u32(static_cast<uint32_t>(ids.size()));
        for (DISPID id : ids)
            out.put_i32(id);
        return hr;
    }

private:
    const IID iid_;
    LCID lcid_ = 0;
    std::vector<std::u16string> names_;
};

// Calls whose bodies are fixed: a small function over the target.
class SimpleCall final : public PreparedCall {
public:
    using Fn = std::function<HRESULT(IUnknown*, WireWriter&)>;
    explicit SimpleCall(Fn fn) : fn_(std::move(fn)) {}
    HRESULT run(IUnknown* target, WireWriter& out) override { return fn_(target, out); }

private:
    Fn fn_;
};

// A counted pointer kept by a prepared call and released with it.
struct Held {
    IUnknown* p = nullptr;
    // Takes over the caller's reference without adding one. Copying is disabled because two
    // holders would release it twice.
    explicit Held(IUnknown* q) : p(q) {}
    ~Held() {
        if (p) p->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

} // namespace

// Names the interface a target must be held as for op. The casts in prepare_call rely on it, so an
// operation added there with a fixed interface needs its case here.
IID target_iid(Op op, REFIID iid) {
    switch (op) {
    case kOpCreateInstance:
    case kOpLockServer:
        return IID_IClassFactory;
    case kOpFindConnectionPoint:
        return IID_IConnectionPointContainer;
    case kOpAdvise:
    case kOpUnadvise:
    case kOpGetConnectionInterface:
        return IID_IConnectionPoint;
    case kOpEnumNext:
    case kOpEnumSkip:
    case kOpEnumReset:
    case kOpEnumClone:
        return IID_IEnumVARIANT;
    default:
        return iid;
    }
}

// Reads the operation's arguments from r now and returns a call to run later. The lambdas
// therefore capture decoded values, never r; those that write objects or variants, or note locks,
// keep a reference to c. Malformed or unknown requests throw WireError.
std::unique_ptr<PreparedCall> prepare_call(Connection& c, Op op, REFIID iid, WireReader& r) {
    // A copy, because iid is a reference that may be gone by the time a lambda runs.
    const IID riid = iid;
    switch (op) {
    case kOpQueryInterface:
        return std::make_unique<SimpleCall>([](IUnknown*, WireWriter&) { return S_OK; });
    case kOpInvoke:
        return std::make_unique<InvokeCall>(c, iid, r);
    case kOpGetIDsOfNames:
        return std::make_unique<GetIdsCall>(iid, r);
    case kOpCreateInstance:
        return std::make_unique<SimpleCall>([&c, riid](IUnknown* t, WireWriter& out) {
            IUnknown* obj = nullptr;
            HRESULT hr =
                static_cast<IClassFactory*>(t)->CreateInstance(nullptr, riid, reinterpret_cast<void**>(&obj));
            if (SUCCEEDED(hr)) {
                try {
                    c.write_object(out, obj, riid);
                } catch (const WireError&) {
                    hr = E_UNEXPECTED;
                }
            }
            // CreateInstance gave us this reference, so it is dropped whether or not the object
            // could be written.
            if (obj) obj->Release();
            return hr;
        });
    case kOpLockServer: {
        const bool lock = r.get_bool();
        // A lock is noted on the connection only once the factory has granted it. An unlock
        // reaches the factory only when note_server_lock(false) answers true; otherwise it is
        // answered with S_OK and the factory is left alone.
        return std::make_unique<SimpleCall>([&c, lock](IUnknown* t, WireWriter&) {
            if (!lock)
                return c.note_server_lock(false) ? static_cast<IClassFactory*>(t)->LockServer(FALSE) : S_OK;
            HRESULT hr = static_cast<IClassFactory*>(t)->LockServer(TRUE);
            if (SUCCEEDED(hr)) c.note_server_lock(true);
            return hr;
        });
    }
    case kOpFindConnectionPoint: {
        const GUID events = r.get_guid();
        return std::make_unique<SimpleCall>([&c, events](IUnknown* t, WireWriter& out) {
            IConnectionPoint* cp = nullptr;
            HRESULT hr = static_cast<IConnectionPointContainer*>(t)->FindConnectionPoint(events, &cp);
            if (SUCCEEDED(hr)) {
                try {
                    c.write_object(out, cp, IID_IConnectionPoint);
                } catch (const WireError&) {
                    hr = E_UNEXPECTED;
                }
            }
            if (cp) cp->Release();
            return hr;
        });
    }
    case kOpAdvise: {
        // std::function needs a copyable lambda and Held cannot be copied, hence the shared
        // pointer. The sink is released with the prepared call; a connection point that keeps it
        // holds its own reference.
        auto sink = std::make_shared<Held>(c.read_object(r, IID_IUnknown));
        return std::make_unique<SimpleCall>([sink](IUnknown* t, WireWriter& out) {
            DWORD cookie = 0;
            HRESULT hr = sink->p ? static_cast<IConnectionPoint*>(t)->Advise(sink->p, &cookie) : E_POINTER;
            if (SUCCEEDED(hr)) out.put_u32(cookie);
            return hr;
        });
    }
    case kOpUnadvise: {
        const DWORD cookie = r.get_u32();
        return std::make_unique<SimpleCall>([cookie](IUnknown* t, WireWriter&) {
            return static_cast<IConnectionPoint*>(t)->Unadvise(cookie);
        });
    }
    case kOpGetConnectionInterface:
        return std::make_unique<SimpleCall>([](IUnknown* t, WireWriter& out) {
            IID events{};
            HRESULT hr = static_cast<IConnectionPoint*>(t)->GetConnectionInterface(&events);
            if (SUCCEEDED(hr)) out.put_guid(events);
            return hr;
        });
    case kOpEnumNext: {
        const uint32_t want = r.get_u32();
        // Checked before the batch is allocated, since the count comes from the other side.
        if (want == 0 || want > kMaxEnumBatch) throw WireError("enumeration batch");
        return std::make_unique<SimpleCall>([&c, want](IUnknown* t, WireWriter& out) {
            std::vector<VARIANT> items(want);
            for (VARIANT& v : items)
                VariantInit(&v);
            ULONG got = 0;
            HRESULT hr = static_cast<IEnumVARIANT*>(t)->Next(want, items.data(), &got);
            // A count above want would make the loop below read past the end of items.
            if (got > want) got = want;
            // S_FALSE passes as success: asking for 10 with 3 left sends the count 3, three items
            // and S_FALSE, which tells the caller that the enumeration has ended.
            if (SUCCEEDED(hr)) {
                try {
                    out.put_u32(got);
                    for (ULONG i = 0; i < got; ++i)
                        write_variant(out, items[i], c);
                } catch (const WireError&) {
                    hr = DISP_E_BADVARTYPE;
                }
            }
            // Covers the whole batch, not just the first got entries; the ones Next left alone are
            // still empty, and clearing them does nothing.
            for (VARIANT& v : items)
                VariantClear(&v);
            return hr;
        });
    }
    case kOpEnumSkip: {
        const uint32_t n = r.get_u32();
        return std::make_unique<SimpleCall>(
            [n](IUnknown* t, WireWriter&) { return static_cast<IEnumVARIANT*>(t)->Skip(n); });
    }
    case kOpEnumReset:
        return std::make_unique<SimpleCall>(
            [](IUnknown* t, WireWriter&) { return static_cast<IEnumVARIANT*>(t)->Reset(); });
    case kOpEnumClone:
        return std::make_unique<SimpleCall>([&c](IUnknown* t, WireWriter& out) {
            IEnumVARIANT* e = nullptr;
            HRESULT hr = static_cast<IEnumVARIANT*>(t)->Clone(&e);
            if (SUCCEEDED(hr)) {
                try {
                    c.write_object(out, e, IID_IEnumVARIANT);
                } catch (const WireError&) {
                    hr = E_UNEXPECTED;
                }
            }
            if (e) e->Release();
            return hr;
        });
    default:
        throw WireError("operation not valid here");
    }
}

} // namespace vodid::rpc
