// Faces of dual and custom interfaces built from their type-information tables: the face's function
// table has the IUnknown (and IDispatch) entries as functions and one small entry per further slot that
// hands the slot number and the caller's registers to vodid_rpc_slot_call, which reads the arguments by
// the member's declared parameter types (x86-64 System V calling convention) and forwards the call as an
// Invoke by DISPID.
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "platform/com/error_info.h"
#include "platform/com/safearray.h"
#include "platform/com/type_info.h"
#include "platform/com/variant_types.h"
#include "platform/rpc/proxy.h"

namespace vodid::rpc {

#if defined(__x86_64__) && defined(__linux__)

namespace {

using vodid::com::MemberInfo;
using vodid::com::ParamInfo;
using vodid::com::TypeInfoData;

constexpr int kMaxSlots = 256;

struct FaceType {
    const TypeInfoData* table = nullptr;
    std::vector<const void*> vtable; // [0] offset to top, [1] type info, then the slots
};

class TableFace;
// What an interface pointer of the face points at: the function table first, as a C++ object has it.
struct FaceObject {
    const void* const* vtbl;
    TableFace* face;
};

class TableFace final : public ProxyFaceBase {
public:
    TableFace(RemoteProxy& owner, const FaceType& type) : owner(owner), type(type) {
        object.vtbl = type.vtable.data() + 2;
        object.face = this;
    }
    void* interface_pointer() override { return &object; }

    RemoteProxy& owner;
    const FaceType& type;
    FaceObject object;
};

TableFace& face_of(void* self) {
    return *static_cast<FaceObject*>(self)->face;
}

HRESULT face_query(void* self, REFIID riid, void** ppv) {
    return face_of(self).owner.identity()->QueryInterface(riid, ppv);
}
ULONG face_add_ref(void* self) {
    return face_of(self).owner.identity()->AddRef();
}
ULONG face_release(void* self) {
    return face_of(self).owner.identity()->Release();
}
HRESULT face_type_info_count(void*, UINT* n) {
    if (!n) return E_POINTER;
    *n = 1;
    return S_OK;
}
HRESULT face_type_info(void* self, UINT index, LCID, ITypeInfo** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return vodid::com::CreateTypeInfoFromTable(*face_of(self).type.table, pp);
}
HRESULT face_ids(void* self, REFIID, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
    TableFace& f = face_of(self);
    return f.owner.remote_get_ids(f.type.table->guid, names, count, lcid, ids);
}
HRESULT face_invoke(void* self, DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* dp, VARIANT* result,
                    EXCEPINFO* ei, UINT* argErr) {
    TableFace& f = face_of(self);
    return f.owner.remote_invoke(f.type.table->guid, id, lcid, flags, dp, result, ei, argErr, false);
}

bool derives_from_dispatch(const TypeInfoData* t) {
    for (; t; t = t->base)
        if (t->kind == TKIND_DISPATCH || (t->flags & (TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE))) return true;
    return false;
}

// Reads the caller's arguments one by one as the calling convention placed them.
class ArgReader {
public:
    ArgReader(const uint64_t* regs, const uint8_t* stack) : regs_(regs), stack_(stack) {}
    uint64_t integer() {
        if (gp_ < 6) return regs_[gp_++];
        return from_stack8();
    }
    uint64_t sse() {
        if (sse_ < 8) return regs_[6 + sse_++];
        return from_stack8();
    }
    void memory(void* out, size_t n) {
        std::memcpy(out, stack_, n);
        stack_ += (n + 7) & ~size_t(7);
    }
    // A 16-byte aggregate of integers: two registers when both are free, else the stack.
    void two_integers(void* out) {
        if (gp_ <= 4) {
            std::memcpy(out, &regs_[gp_], 16);
            gp_ += 2;
        } else {
            memory(out, 16);
        }
    }

private:
    uint64_t from_stack8() {
        uint64_t v;
        std::memcpy(&v, stack_, 8);
        stack_ += 8;
        return v;
    }
    const uint64_t* regs_;
    const uint8_t* stack_;
    size_t gp_ = 0;
    size_t sse_ = 0;
};

// Clears the storage of a pure out parameter, so that the returned value replaces nothing.
void clear_out_storage(VARTYPE pointee, void* p) {
    if (pointee == VT_VARIANT)
        VariantInit(static_cast<VARIANT*>(p));
    else if (pointee == VT_DECIMAL)
        std::memset(p, 0, sizeof(DECIMAL));
    else if (pointee == VT_BSTR || pointee == VT_UNKNOWN || pointee == VT_DISPATCH || (pointee & VT_ARRAY))
        *static_cast<void**>(p) = nullptr;
}

// Stores a result (consumed) of type pointee into the caller's retval storage.
HRESULT store_retval(VARTYPE pointee, void* p, VARIANT& r) {
    if (pointee == VT_VARIANT) {
        std::memcpy(p, &r, sizeof(VARIANT));
        VariantInit(&r);
        return S_OK;
    }
    if (r.vt != pointee && FAILED(VariantChangeType(&r, &r, 0, pointee))) {
        VariantClear(&r);
        return DISP_E_TYPEMISMATCH;
    }
    if (pointee == VT_DECIMAL) {
        DECIMAL d = r.decVal;
        d.wReserved = 0;
        std::memcpy(p, &d, sizeof d);
    } else {
        size_t n = variantScalarSize(pointee);
        std::memcpy(p, &r.llVal, n ? n : sizeof r.llVal);
    }
    VariantInit(&r); // ownership went to the caller
    return S_OK;
}

// An interface out-value travels as IUnknown or IDispatch; the caller gets the interface the parameter
// declares (a null stays null). An object that does not answer it leaves a null and E_NOINTERFACE.
HRESULT narrow_interface(const ParamInfo& p, VARTYPE pointee, void* storage) {
    if ((pointee != VT_UNKNOWN && pointee != VT_DISPATCH) || !p.iid) return S_OK;
    auto** slot = static_cast<IUnknown**>(storage);
    IUnknown* got = *slot;
    if (!got) return S_OK;
    void* q = nullptr;
    const HRESULT hr = got->QueryInterface(*p.iid, &q);
    got->Release();
    *slot = SUCCEEDED(hr) ? static_cast<IUnknown*>(q) : nullptr;
    if (FAILED(hr) || !q) return E_NOINTERFACE;
    return S_OK;
}

} // namespace

extern "C" HRESULT vodid_rpc_slot_call(const uint64_t* regs, const uint8_t* stack, int slot) {
    ArgReader in(regs, stack);
    TableFace& f = face_of(reinterpret_cast<void*>(in.integer()));
    const MemberInfo* m = f.type.table->find_member_by_slot(static_cast<SHORT>(slot));
    if (!m || m->returnStyle != vodid::com::ReturnStyle::Hresult) return E_NOTIMPL;
    const int ret = m->retval_index();
    std::vector<VARIANT> args;
    void* retvalPtr = nullptr;
    VARTYPE retvalType = VT_EMPTY;
    for (int i = 0; i < static_cast<int>(m->params.size()); ++i) {
        const ParamInfo& p = m->params[static_cast<size_t>(i)];
        VARIANT v;
        VariantInit(&v);
        if (p.vt & VT_BYREF) {
            void* ptr = reinterpret_cast<void*>(in.integer());
            const VARTYPE pointee = p.vt & ~VT_BYREF;
            if (!ptr) return E_POINTER;
            if (i == ret) {
                retvalPtr = ptr;
                retvalType = pointee;
                clear_out_storage(pointee, ptr);
                continue;
            }
            if (!(p.flags & PARAMFLAG_FIN)) clear_out_storage(pointee, ptr);
            v.vt = p.vt;
            v.byref = ptr;
        } else if (p.vt == VT_VARIANT) {
            in.memory(&v, sizeof v); // a VARIANT by value: in memory
        } else if (p.vt == VT_DECIMAL) {
            DECIMAL d;
            in.two_integers(&d);
            v.decVal = d;
            v.vt = VT_DECIMAL;
        } else if (p.vt == VT_R4 || p.vt == VT_R8 || p.vt == VT_DATE) {
            const uint64_t bits = in.sse();
            std::memcpy(&v.llVal, &bits, p.vt == VT_R4 ? 4 : 8);
            v.vt = p.vt;
        } else if (p.vt == VT_RECORD) {
            return E_NOTIMPL; // records travel inside VARIANTs
        } else {
            const uint64_t bits = in.integer(); // integers, BOOL, CY, BSTR, interfaces, arrays
            std::memcpy(&v.llVal, &bits, 8);
            v.vt = p.vt;
            if (p.vt == VT_I1 || p.vt == VT_UI1) v.llVal &= 0xFF;
        }
        args.push_back(v);
    }
    WORD flags = DISPATCH_METHOD;
    if (m->invkind == INVOKE_PROPERTYGET)
        flags = DISPATCH_PROPERTYGET;
    else if (m->invkind == INVOKE_PROPERTYPUT)
        flags = DISPATCH_PROPERTYPUT;
    else if (m->invkind == INVOKE_PROPERTYPUTREF)
        flags = DISPATCH_PROPERTYPUTREF;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = invoke_remote(f.owner, f.type.table->guid, m->dispid, flags, args.data(),
                               static_cast<UINT>(args.size()), retvalPtr ? &result : nullptr);
    if (SUCCEEDED(hr) && retvalPtr) {
        const HRESULT stored = store_retval(retvalType, retvalPtr, result);
        if (FAILED(stored)) hr = stored; // else the member's own success code stands
    }
    VariantClear(&result);
    if (SUCCEEDED(hr)) {
        size_t a = 0;
        for (int i = 0; i < static_cast<int>(m->params.size()); ++i) {
            const ParamInfo& p = m->params[static_cast<size_t>(i)];
            const VARTYPE pointee = p.vt & ~VT_BYREF;
            HRESULT narrowed = S_OK;
            if (i == ret)
                narrowed = narrow_interface(p, pointee, retvalPtr);
            else if (p.vt & VT_BYREF)
                narrowed = narrow_interface(p, pointee, args[a].byref);
            if (i != ret) ++a;
            if (FAILED(narrowed)) hr = narrowed;
        }
    }
    return hr;
}

// One entry per slot: loads the slot number and joins the common entry, which saves the argument
// registers (six integer, eight vector) and passes them with the caller's stack arguments on.
asm(R"(
    .text
    .p2align 4
    .globl vodid_rpc_slot_common
    .type vodid_rpc_slot_common, @function
vodid_rpc_slot_common:
    pushq %rbp
    movq %rsp, %rbp
    subq $112, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movsd %xmm0, 48(%rsp)
    movsd %xmm1, 56(%rsp)
    movsd %xmm2, 64(%rsp)
    movsd %xmm3, 72(%rsp)
    movsd %xmm4, 80(%rsp)
    movsd %xmm5, 88(%rsp)
    movsd %xmm6, 96(%rsp)
    movsd %xmm7, 104(%rsp)
    movq %rsp, %rdi
    leaq 16(%rbp), %rsi
    movl %r11d, %edx
    call vodid_rpc_slot_call
    leave
    ret
    .size vodid_rpc_slot_common, .-vodid_rpc_slot_common

    .p2align 4
    .globl vodid_rpc_slot_entries
vodid_rpc_slot_entries:
    .set slot_index, 0
    .rept 256
    .p2align 4
    movl $slot_index, %r11d
    jmp vodid_rpc_slot_common
    .set slot_index, slot_index + 1
    .endr
)");

extern "C" char vodid_rpc_slot_entries[];

namespace {

// The position of a virtual function in its class's function table (Itanium C++ ABI: a pointer to a
// virtual member holds 1 + the byte offset of its entry).
template <class PM> size_t table_index(PM pm) {
    struct {
        uintptr_t ptr;
        ptrdiff_t adj;
    } raw;
    static_assert(sizeof(PM) == sizeof(raw));
    std::memcpy(&raw, &pm, sizeof raw);
    return (raw.ptr - 1) / sizeof(void*);
}

// The C++ table has entries of its own after IUnknown's three (the virtual destructor's two): COM slot
// s >= 3 is entry s + shift.
size_t cpp_shift() {
    return table_index(&IDispatch::GetTypeInfoCount) - 3;
}

void face_destructor(void*) {} // never called: faces go with their proxy

// Every face type made, for the life of the process (faces of live proxies point at them); registering
// an interface again reuses its type.
std::mutex g_typesLock;
std::vector<std::unique_ptr<FaceType>> g_types;

} // namespace

HRESULT register_table_face_impl(REFIID iid, const std::type_info& cppType) {
    const TypeInfoData* t = vodid::com::find_type_info(iid);
    if (!t || (t->kind != TKIND_INTERFACE && t->kind != TKIND_DISPATCH)) return TYPE_E_ELEMENTNOTFOUND;
    SHORT last = 2;
    for (const TypeInfoData* b = t; b; b = b->base)
        for (const MemberInfo& m : b->members)
            last = std::max(last, m.vtableSlot);
    if (last >= kMaxSlots) return E_INVALIDARG;
    std::lock_guard lock(g_typesLock);
    for (const auto& known : g_types) {
        if (known->table == t && known->vtable[1] == &cppType) {
            const FaceType* type = known.get();
            register_proxy_face(iid,
                                [type](RemoteProxy& o) -> ProxyFaceBase* { return new TableFace(o, *type); });
            return S_OK;
        }
    }
    auto* type = g_types.emplace_back(std::make_unique<FaceType>()).get();
    type->table = t;
    // The prefix a C++ function table has: offset to the top of the object, then its type.
    type->vtable.push_back(nullptr);
    type->vtable.push_back(&cppType);
    type->vtable.push_back(reinterpret_cast<const void*>(&face_query));
    type->vtable.push_back(reinterpret_cast<const void*>(&face_add_ref));
    type->vtable.push_back(reinterpret_cast<const void*>(&face_release));
    const size_t shift = cpp_shift();
    for (size_t i = 0; i < shift; ++i)
        type->vtable.push_back(reinterpret_cast<const void*>(&face_destructor));
    SHORT slot = 3;
    if (derives_from_dispatch(t)) {
        type->vtable.push_back(reinterpret_cast<const void*>(&face_type_info_count));
        type->vtable.push_back(reinterpret_cast<const void*>(&face_type_info));
        type->vtable.push_back(reinterpret_cast<const void*>(&face_ids));
        type->vtable.push_back(reinterpret_cast<const void*>(&face_invoke));
        slot = 7;
    }
    for (; slot <= last; ++slot)
        type->vtable.push_back(vodid_rpc_slot_entries + 16 * slot);
    register_proxy_face(iid, [type](RemoteProxy& o) -> ProxyFaceBase* { return new TableFace(o, *type); });
    return S_OK;
}

#else

HRESULT register_table_face_impl(REFIID, const std::type_info&) {
    return E_NOTIMPL;
}

#endif

} // namespace vodid::rpc
