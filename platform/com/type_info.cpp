// ITypeInfo and ITypeLib over the C++ tables, and the process-wide table registry.
#include "platform/com/type_info.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/com/activation.h"
#include "platform/com/invoke_thunk.h"
#include "platform/com/simple_unknown.h"

namespace vodid::com {

namespace {

// Process-wide lookup state, with one mutex guarding all three containers. The functions below
// take the lock for a single lookup or insertion and release it before calling each other, because
// std::mutex is not recursive. The containers hold addresses of tables, not copies, so a
// registered table has to stay at its address for as long as the process runs.
struct Registry {
    std::mutex lock;
    std::map<GUID, const TypeInfoData*> types;
    std::vector<const TypeInfoData*> refs; // HREFTYPE = index
    // Keyed by library id, major and minor version, so several versions of one library can be
    // known side by side.
    std::map<std::tuple<GUID, WORD, WORD>, const TypeLibData*> libs;
};
// Built on first use rather than as a global, so registrations that run during static
// initialisation of other source files already find it constructed.
Registry& registry() {
    static Registry* r = new Registry(); // lives for the process
    return *r;
}

// Returns the handle of a table, issuing one on first request. The first table asked for gets 0,
// the next 1, and asking for the first again gives 0. Entries are not removed or reordered, since
// a handle is the index itself and callers may hold it inside a TYPEDESC for any length of time.
HREFTYPE href_of(const TypeInfoData* t) {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    for (size_t i = 0; i < r.refs.size(); ++i)
        if (r.refs[i] == t) return static_cast<HREFTYPE>(i);
    r.refs.push_back(t);
    return static_cast<HREFTYPE>(r.refs.size() - 1);
}
const TypeInfoData* from_href(HREFTYPE h) {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    // A handle that was not issued yields null, which GetRefTypeInfo turns into
    // TYPE_E_ELEMENTNOTFOUND.
    return h < r.refs.size() ? r.refs[h] : nullptr;
}

// Makes a new BSTR that the receiver must free. An empty string gives an allocated BSTR of length
// zero, not null; the GetDocumentation methods test for empty doc text themselves to return null
// instead.
BSTR bstr(const std::u16string& s) {
    return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}

// Storage of a FUNCDESC / VARDESC and everything it points to.
struct FuncDescBlock {
    // Must stay the first member: callers receive &fd, and ReleaseFuncDesc casts that pointer back
    // to the whole block.
    FUNCDESC fd{};
    std::vector<ELEMDESC> elems;
    // Held through unique_ptr so that growth of the vector does not move the TYPEDESCs that fd and
    // elems already point to.
    std::vector<std::unique_ptr<TYPEDESC>> inner;
    std::vector<std::unique_ptr<PARAMDESCEX>> defaults;
};
struct VarDescBlock {
    // Must stay the first member, because ReleaseVarDesc casts the VARDESC pointer back to the
    // block.
    VARDESC vd{};
    VARIANT value;
    std::unique_ptr<TYPEDESC> inner;
};

// TYPEDESC of a declared VARTYPE: VT_BYREF becomes VT_PTR, arrays VT_SAFEARRAY, specific interfaces
// VT_PTR to VT_USERDEFINED.
void make_typedesc(TYPEDESC& out, VARTYPE vt, const IID* iid, std::vector<std::unique_ptr<TYPEDESC>>& pool) {
    // Adds a node to the pool and returns its address. The pool owns the node, so the result is
    // valid as long as the block that holds the pool.
    auto push = [&](VARTYPE v) {
        pool.push_back(std::make_unique<TYPEDESC>());
        pool.back()->vt = v;
        return pool.back().get();
    };
    // Peels off VT_BYREF and describes the rest in a new node. VT_BYREF | VT_I4 becomes VT_PTR to
    // VT_I4; a by-reference VT_DISPATCH with a known iid becomes VT_PTR to VT_PTR to
    // VT_USERDEFINED. This test comes before the array test so that a by-reference array becomes a
    // pointer to a VT_SAFEARRAY.
    if (vt & VT_BYREF) {
        out.vt = VT_PTR;
        out.lptdesc = push(VT_EMPTY);
        make_typedesc(*out.lptdesc, static_cast<VARTYPE>(vt & ~VT_BYREF), iid, pool);
        return;
    }
    if (vt & VT_ARRAY) {
        out.vt = VT_SAFEARRAY;
        out.lptdesc = push(static_cast<VARTYPE>(vt & ~VT_ARRAY));
        return;
    }
    if ((vt == VT_UNKNOWN || vt == VT_DISPATCH) && iid) {
        // An interface whose table is not registered falls through and is described as plain
        // VT_UNKNOWN or VT_DISPATCH. find_type_info has released the registry lock by the time
        // href_of takes it.
        if (const TypeInfoData* t = find_type_info(*iid)) {
            out.vt = VT_PTR;
            out.lptdesc = push(VT_USERDEFINED);
            out.lptdesc->hreftype = href_of(t);
            return;
        }
    }
    out.vt = vt;
    out.lptdesc = nullptr;
}

// A read-only view of one table. Descriptions are built on the heap for each request and must be
// returned to the matching Release method, which knows how the block was allocated; other types
// are reached through registry handles that any instance can resolve.
class TableTypeInfo final : public SimpleUnknown<ITypeInfo> {
public:
    explicit TableTypeInfo(const TypeInfoData& t) : t_(t) {}

    HRESULT GetTypeAttr(TYPEATTR** pp) override {
        if (!pp) return E_INVALIDARG;
        auto* a = new TYPEATTR{};
        a->guid = t_.guid;
        a->lcid = t_.library ? t_.library->lcid : 0;
        a->memidConstructor = MEMBERID_NIL;
        a->memidDestructor = MEMBERID_NIL;
        a->typekind = t_.kind;
        a->cFuncs = static_cast<WORD>(t_.members.size());
        // Records count their fields here and other kinds their constants, the same split
        // GetVarDesc uses for its index.
        a->cVars = static_cast<WORD>(t_.record ? t_.record->fields.size() : t_.constants.size());
        a->cImplTypes = static_cast<WORD>(t_.kind == TKIND_COCLASS ? t_.implemented.size()
                                          : (t_.kind == TKIND_INTERFACE || t_.kind == TKIND_DISPATCH) ? 1
                                                                                                      : 0);
        // The table size is the highest used slot plus one, but at least the slots of the base
        // interface. Members without a slot (-1) count as 0 and change nothing. With a base of
        // seven slots and a single member in slot 7 the result is 8 slots, or 64 bytes with 8-byte
        // pointers.
        SHORT slots = t_.first_own_slot();
        for (const MemberInfo& m : t_.members)
            slots = std::max<SHORT>(slots, static_cast<SHORT>(m.vtableSlot + 1));
        a->cbSizeVft = static_cast<WORD>(slots * sizeof(void*));
        a->cbSizeInstance = t_.record ? t_.record->size : sizeof(void*);
        a->cbAlignment = sizeof(void*);
        a->wTypeFlags = t_.flags;
        a->wMajorVerNum = t_.library ? t_.library->major : 0;
        a->wMinorVerNum = t_.library ? t_.library->minor : 0;
        *pp = a;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* p) override { delete p; }

    HRESULT GetTypeComp(ITypeComp** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }

    HRESULT GetFuncDesc(UINT index, FUNCDESC** pp) override {
        if (!pp) return E_INVALIDARG;
        if (index >= t_.members.size()) return TYPE_E_ELEMENTNOTFOUND;
        const MemberInfo& m = t_.members[index];
        auto* b = new FuncDescBlock();
        FUNCDESC& fd = b->fd;
        fd.memid = m.dispid;
        // A pure dispinterface has no vtable entries for its members, so they are reported as
        // FUNC_DISPATCH; dual and plain interfaces report vtable functions.
        fd.funckind =
            t_.kind == TKIND_DISPATCH && !(t_.flags & TYPEFLAG_FDUAL) ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
        fd.invkind = m.invkind;
        fd.callconv = CC_STDCALL;
        // A byte offset, not a slot number: slot 7 gives 56 with 8-byte pointers. Members without
        // a slot report 0.
        fd.oVft = static_cast<SHORT>(m.vtableSlot >= 0 ? m.vtableSlot * sizeof(void*) : 0);
        fd.wFuncFlags = m.funcFlags;
        // Sized once before the loop, so the array does not move while it is filled and its
        // address can be handed out afterwards.
        b->elems.resize(m.params.size());
        SHORT optional = 0;
        for (size_t i = 0; i < m.params.size(); ++i) {
            const ParamInfo& p = m.params[i];
            ELEMDESC& e = b->elems[i];
            make_typedesc(e.tdesc, p.vt, p.iid, b->inner);
            e.paramdesc.wParamFlags = p.flags;
            e.paramdesc.pparamdescex = nullptr;
            if (p.defaultValue.vt != VT_EMPTY) {
                auto ex = std::make_unique<PARAMDESCEX>();
                ex->cBytes = sizeof(PARAMDESCEX);
                p.defaultValue.to_variant(&ex->varDefaultValue);
                e.paramdesc.pparamdescex = ex.get();
                // Set from the presence of a default value, so the flag and pparamdescex agree
                // even when the table entry left the flag out.
                e.paramdesc.wParamFlags |= PARAMFLAG_FHASDEFAULT;
                // The block takes ownership; moving the unique_ptr leaves the PARAMDESCEX at the
                // address already stored in the ELEMDESC.
                b->defaults.push_back(std::move(ex));
            }
            if ((p.flags & PARAMFLAG_FOPT) && p.defaultValue.vt == VT_EMPTY) ++optional;
        }
        // Counts every declared parameter, the retval included.
        fd.cParams = static_cast<SHORT>(m.params.size());
        fd.cParamsOpt = optional; // optional parameters without a default value
        fd.lprgelemdescParam = b->elems.empty() ? nullptr : b->elems.data();
        // The function's own return type: VT_HRESULT for members that return one, whose value is
        // then described by the retval parameter; otherwise the value's type, or VT_VOID when
        // there is none. No iid is passed, so an interface returned directly keeps its plain
        // VARTYPE.
        make_typedesc(fd.elemdescFunc.tdesc,
                      m.returnStyle == ReturnStyle::Hresult ? VARTYPE(VT_HRESULT)
                                                            : (m.resultVt ? m.resultVt : VARTYPE(VT_VOID)),
                      nullptr, b->inner);
        *pp = &b->fd;
        return S_OK;
    }
    void ReleaseFuncDesc(FUNCDESC* p) override {
        if (!p) return;
        auto* b = reinterpret_cast<FuncDescBlock*>(p);
        // Default values may own a BSTR, which deleting the block would not free, so they are
        // cleared first.
        for (auto& d : b->defaults)
            VariantClear(&d->varDefaultValue);
        delete b;
    }

    HRESULT GetVarDesc(UINT index, VARDESC** pp) override {
        if (!pp) return E_INVALIDARG;
        auto* b = new VarDescBlock();
        VariantInit(&b->value);
        VARDESC& vd = b->vd;
        if (t_.record && index < t_.record->fields.size()) {
            const RecordFieldInfo& f = t_.record->fields[index];
            // Fields and constants have no id in the tables, so one is made from the index: the
            // third entry (index 2) gets 0x40000002.
            vd.memid = static_cast<MEMBERID>(0x40000000 + index);
            vd.oInst = f.offset;
            vd.varkind = VAR_PERINSTANCE;
            vd.elemdescVar.tdesc.vt = f.vt;
        } else if (!t_.record && index < t_.constants.size()) {
            vd.memid = static_cast<MEMBERID>(0x40000000 + index);
            b->value.vt = VT_I4;
            b->value.lVal = t_.constants[index].value;
            // Points into the block itself, so the value is valid until ReleaseVarDesc. It is a
            // VT_I4 and needs no VariantClear there.
            vd.lpvarValue = &b->value;
            vd.varkind = VAR_CONST;
            vd.elemdescVar.tdesc.vt = VT_I4;
        } else {
            delete b;
            return TYPE_E_ELEMENTNOTFOUND;
        }
        *pp = &b->vd;
        return S_OK;
    }
    void ReleaseVarDesc(VARDESC* p) override { delete reinterpret_cast<VarDescBlock*>(p); }

    HRESULT GetNames(MEMBERID memid, BSTR* names, UINT cMax, UINT* pc) override {
        if (!names || !pc) return E_INVALIDARG;
        *pc = 0;
        const MemberInfo* m = nullptr;
        // Several entries can share a DISPID, one per accessor of a property. The first match is
        // kept unless a later one is a method or a getter, so a getter listed after its setter
        // still supplies the names.
        for (const MemberInfo& x : t_.members)
            if (x.dispid == memid && (!m || x.invkind == INVOKE_FUNC || x.invkind == INVOKE_PROPERTYGET))
                m = &x;
        if (!m) {
            // Reverses the ids that GetVarDesc makes for constants: the low 16 bits are the index,
            // so 0x40000002 names constants[2].
            if ((memid & 0x40000000) && !t_.record && UINT(memid & 0xFFFF) < t_.constants.size() && cMax) {
                names[0] = bstr(t_.constants[memid & 0xFFFF].name);
                *pc = 1;
                return S_OK;
            }
            return TYPE_E_ELEMENTNOTFOUND;
        }
        // A known member with no room for names is a success with a count of 0.
        if (cMax == 0) return S_OK;
        names[(*pc)++] = bstr(m->name);
        for (const ParamInfo& p : m->params) {
            // The limit includes the member's own name in names[0], so cMax of 1 returns no
            // parameter names.
            if (*pc >= cMax) break;
            // The retval and the parameters of property setters are left out, so a property that
            // has only a setter returns just its own name.
            if (p.is_retval() || (m->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF))) continue;
            names[(*pc)++] = bstr(p.name);
        }
        return S_OK;
    }

    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* p) override {
        if (!p) return E_INVALIDARG;
        if (t_.kind == TKIND_COCLASS) {
            if (index >= t_.implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
            *p = href_of(t_.implemented[index].type);
            return S_OK;
        }
        // Anything but a coclass has at most one implemented type, its base interface, at index 0.
        if (index != 0 || (t_.kind != TKIND_INTERFACE && t_.kind != TKIND_DISPATCH))
            return TYPE_E_ELEMENTNOTFOUND;
        const TypeInfoData* base = t_.base;
        if (!base)
            base = (t_.kind == TKIND_DISPATCH || (t_.flags & TYPEFLAG_FDUAL)) ? &dispatch_type_info()
                                                                              : &unknown_type_info();
        // The IUnknown table has no base and so resolves to itself here. Failing stops a caller
        // that walks up the base interfaces from looping on IUnknown.
        if (base == &t_) return TYPE_E_ELEMENTNOTFOUND;
        *p = href_of(base);
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT index, INT* p) override {
        if (!p) return E_INVALIDARG;
        if (t_.kind == TKIND_COCLASS) {
            if (index >= t_.implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
            *p = t_.implemented[index].flags;
            return S_OK;
        }
        *p = 0;
        return index == 0 ? S_OK : TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetRefTypeInfo(HREFTYPE h, ITypeInfo** pp) override {
        if (!pp) return E_INVALIDARG;
        // Handles are shared by the whole process, so one obtained from another ITypeInfo resolves
        // here as well.
        const TypeInfoData* t = from_href(h);
        if (!t) return TYPE_E_ELEMENTNOTFOUND;
        return CreateTypeInfoFromTable(*t, pp);
    }

    HRESULT GetIDsOfNames(LPOLESTR* names, UINT c, MEMBERID* ids) override {
        return GetIDsOfNamesTable(t_, names, c, ids);
    }
    HRESULT Invoke(PVOID inst, MEMBERID memid, WORD flags, DISPPARAMS* dp, VARIANT* res, EXCEPINFO* ei,
                   UINT* argErr) override {
        if (!inst) return E_INVALIDARG;
        // inst is passed on unconverted as the self of the member's thunk, so it must be the
        // pointer that this table's thunks expect, for an interface table the interface pointer.
        return InvokeTable(t_, inst, memid, flags, dp, res, ei, argErr);
    }

    HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override {
        const std::u16string* n = nullptr;
        const std::u16string* d = nullptr;
        // MEMBERID_NIL asks about the type itself. Other ids take the first member with that
        // DISPID, whichever accessor it is.
        if (memid == MEMBERID_NIL) {
            n = &t_.name;
            d = &t_.doc;
        } else {
            for (const MemberInfo& m : t_.members)
                if (m.dispid == memid) {
                    n = &m.name;
                    d = &m.doc;
                    break;
                }
            if (!n) return TYPE_E_ELEMENTNOTFOUND;
        }
        if (name) *name = bstr(*n);
        if (doc) *doc = d->empty() ? nullptr : bstr(*d);
        if (ctx) *ctx = 0;
        if (file) *file = nullptr;
        return S_OK;
    }

    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return TYPE_E_ELEMENTNOTFOUND; }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) override {
        if (ppv) *ppv = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, PVOID* ppv) override {
        if (!ppv) return E_INVALIDARG;
        *ppv = nullptr;
        if (t_.kind != TKIND_COCLASS) return TYPE_E_TYPEMISMATCH;
        // For a coclass the table's guid is its CLSID, so creation goes through normal activation.
        return CoCreateInstance(t_.guid, outer, CLSCTX_ALL, riid, ppv);
    }
    HRESULT GetMops(MEMBERID, BSTR* p) override {
        if (p) *p = nullptr;
        return S_OK;
    }
    HRESULT GetContainingTypeLib(ITypeLib** pp, UINT* index) override {
        // Types registered on their own, without a library, have no containing library to report.
        if (!t_.library) return E_NOTIMPL;
        const auto& types = t_.library->types;
        // Found by address, not by GUID: register_type_library sets the library pointer on exactly
        // the tables listed in types. Both outputs are optional.
        auto it = std::find(types.begin(), types.end(), &t_);
        if (index) *index = static_cast<UINT>(it - types.begin());
        if (pp) return CreateTypeLibFromTable(*t_.library, pp);
        return S_OK;
    }

private:
    // A reference to the caller's table, which must outlive this object.
    const TypeInfoData& t_;
};

// A read-only view of one library table. Type indexes are positions in its types vector, and the
// ITypeInfo objects it returns are new views made for each call.
class TableTypeLib final : public SimpleUnknown<ITypeLib> {
public:
    explicit TableTypeLib(const TypeLibData& l) : l_(l) {}

    UINT GetTypeInfoCount() override { return static_cast<UINT>(l_.types.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** pp) override {
        if (!pp) return E_INVALIDARG;
        if (index >= l_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
        return CreateTypeInfoFromTable(*l_.types[index], pp);
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* p) override {
        if (!p) return E_INVALIDARG;
        if (index >= l_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *p = l_.types[index]->kind;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** pp) override {
        if (!pp) return E_INVALIDARG;
        // Searches this library alone, not the process-wide registry, so a type registered
        // elsewhere is not found.
        for (const TypeInfoData* t : l_.types)
            if (IsEqualGUID(t->guid, guid)) return CreateTypeInfoFromTable(*t, pp);
        *pp = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    // The initialiser fills TLIBATTR by position, so its order must follow the order of the
    // struct's fields.
    HRESULT GetLibAttr(TLIBATTR** pp) override {
        if (!pp) return E_INVALIDARG;
        *pp = new TLIBATTR{l_.libid, l_.lcid, SYS_WIN64, l_.major, l_.minor, l_.flags};
        return S_OK;
    }
    void ReleaseTLibAttr(TLIBATTR* p) override { delete p; }
    HRESULT GetTypeComp(ITypeComp** pp) override {
        if (pp) *pp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override {
        // Index -1 stands for the library itself; 0 and up are its types.
        if (index == -1) {
            if (name) *name = bstr(l_.name);
            if (doc) *doc = l_.doc.empty() ? nullptr : bstr(l_.doc);
        } else {
            if (index < 0 || size_t(index) >= l_.types.size()) return TYPE_E_ELEMENTNOTFOUND;
            const TypeInfoData& t = *l_.types[index];
            if (name) *name = bstr(t.name);
            if (doc) *doc = t.doc.empty() ? nullptr : bstr(t.doc);
        }
        if (ctx) *ctx = 0;
        if (file) *file = nullptr;
        return S_OK;
    }
    HRESULT IsName(LPOLESTR name, ULONG, BOOL* p) override {
        if (!p || !name) return E_INVALIDARG;
        *p = FALSE;
        // Matches names of types and of their members, ignoring case; parameter names are not
        // searched. The hash argument is not used.
        for (const TypeInfoData* t : l_.types) {
            if (names_equal_nocase(t->name.c_str(), name) || t->find_member_by_name(name)) {
                *p = TRUE;
                break;
            }
        }
        return S_OK;
    }
    // On entry *pc is the capacity of both arrays, on return the number of hits. With room for 2
    // and three matching types, the first two are returned and *pc is 2.
    HRESULT FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* pc) override {
        if (!name || !pc || !infos || !ids) return E_INVALIDARG;
        USHORT found = 0;
        for (const TypeInfoData* t : l_.types) {
            if (found >= *pc) break;
            MEMBERID id;
            // Each type gives at most one hit. A match on the type's own name wins over its
            // members and is reported as MEMBERID_NIL.
            if (names_equal_nocase(t->name.c_str(), name))
                id = MEMBERID_NIL;
            else if (const MemberInfo* m = t->find_member_by_name(name))
                id = m->dispid;
            else
                continue;
            CreateTypeInfoFromTable(*t, &infos[found]);
            ids[found++] = id;
        }
        *pc = found;
        return S_OK;
    }

private:
    const TypeLibData& l_;
};

// Builds the table of IUnknown, or of IDispatch when dispatch is true. The last argument of
// described is the vtable slot: IUnknown takes 0 to 2 and IDispatch continues with 3 to 6, which
// is why the first member of a dual interface lands in slot 7.
TypeInfoData make_base_table(bool dispatch) {
    TypeInfoData t;
    t.kind = TKIND_INTERFACE;
    if (!dispatch) {
        t.guid = IID_IUnknown;
        t.name = u"IUnknown";
        t.members.push_back(described(INVOKE_FUNC, 0x60000000, u"QueryInterface",
                                      {in(u"riid", VT_PTR), out(u"ppvObj", VT_PTR)}, VT_HRESULT, 0));
        t.members.push_back(described(INVOKE_FUNC, 0x60000001, u"AddRef", {}, VT_UI4, 1));
        t.members.push_back(described(INVOKE_FUNC, 0x60000002, u"Release", {}, VT_UI4, 2));
    } else {
        t.guid = IID_IDispatch;
        t.name = u"IDispatch";
        // The IDispatch table depends on the IUnknown table and not the other way round, so the
        // two function-local statics cannot wait on each other while being initialised.
        t.base = &unknown_type_info();
        t.members.push_back(described(INVOKE_FUNC, 0x60010000, u"GetTypeInfoCount",
                                      {out(u"pctinfo", VT_UINT)}, VT_HRESULT, 3));
        t.members.push_back(described(INVOKE_FUNC, 0x60010001, u"GetTypeInfo",
                                      {in(u"itinfo", VT_UINT), in(u"lcid", VT_UI4), out(u"pptinfo", VT_PTR)},
                                      VT_HRESULT, 4));
        t.members.push_back(described(INVOKE_FUNC, 0x60010002, u"GetIDsOfNames",
                                      {in(u"riid", VT_PTR), in(u"rgszNames", VT_PTR), in(u"cNames", VT_UINT),
                                       in(u"lcid", VT_UI4), out(u"rgdispid", VT_I4)},
                                      VT_HRESULT, 5));
        t.members.push_back(
            described(INVOKE_FUNC, 0x60010003, u"Invoke",
                      {in(u"dispidMember", VT_I4), in(u"riid", VT_PTR), in(u"lcid", VT_UI4),
                       in(u"wFlags", VT_UI2), in(u"pdispparams", VT_PTR), out(u"pvarResult", VT_VARIANT),
                       out(u"pexcepinfo", VT_PTR), out(u"puArgErr", VT_UINT)},
                      VT_HRESULT, 6));
    }
    return t;
}

} // namespace

const TypeInfoData& unknown_type_info() {
    // Created once and kept for the process, because handles and the base comparison in
    // GetRefTypeOfImplType rely on a fixed address.
    static const TypeInfoData* t = new TypeInfoData(make_base_table(false));
    return *t;
}
const TypeInfoData& dispatch_type_info() {
    static const TypeInfoData* t = new TypeInfoData(make_base_table(true));
    return *t;
}

void register_type_info(const TypeInfoData& type) {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    // A later table with the same GUID replaces the earlier one for lookups by GUID; handles
    // already issued for the earlier table still lead to it.
    r.types[type.guid] = &type;
}

void register_type_library(const TypeLibData& lib) {
    for (const TypeInfoData* t : lib.types) {
        // Set before the type is registered, so a thread that finds it through the registry sees
        // its library. A table listed in two libraries points to the one registered last.
        t->library = &lib;
        register_type_info(*t);
    }
    // Locked only after the loop, since register_type_info takes the same mutex for each type and
    // would deadlock if it were already held.
    Registry& r = registry();
    std::lock_guard g(r.lock);
    r.libs[{lib.libid, lib.major, lib.minor}] = &lib;
}

const TypeInfoData* find_type_info(REFGUID guid) {
    // The two base interfaces are answered from their built-in tables, so they need no
    // registration and a registered table cannot replace them.
    if (IsEqualGUID(guid, IID_IUnknown)) return &unknown_type_info();
    if (IsEqualGUID(guid, IID_IDispatch)) return &dispatch_type_info();
    Registry& r = registry();
    std::lock_guard g(r.lock);
    auto it = r.types.find(guid);
    return it == r.types.end() ? nullptr : it->second;
}

const TypeLibData* find_type_library(REFGUID libid, WORD major, WORD minor) {
    Registry& r = registry();
    std::lock_guard g(r.lock);
    auto it = r.libs.find({libid, major, minor});
    if (it != r.libs.end()) return it->second;
    // A higher minor version of the same major serves a request for a lower one.
    const TypeLibData* best = nullptr;
    // Picks the highest minor version that is not below the requested one. With 1.2 and 1.5
    // registered, a request for 1.3 gets 1.5, one for 1.2 was already met by the exact lookup, and
    // one for 1.6 gets null. Another major version is not a substitute.
    for (auto& [key, lib] : r.libs) {
        if (IsEqualGUID(std::get<0>(key), libid) && std::get<1>(key) == major && std::get<2>(key) >= minor &&
            (!best || lib->minor > best->minor))
            best = lib;
    }
    return best;
}

// Makes a new object on each call, so two ITypeInfo pointers for the same table can differ;
// compare GUIDs rather than pointers.
HRESULT CreateTypeInfoFromTable(const TypeInfoData& type, ITypeInfo** pp) {
    if (!pp) return E_POINTER;
    *pp = new TableTypeInfo(type);
    return S_OK;
}

HRESULT CreateTypeLibFromTable(const TypeLibData& lib, ITypeLib** pp) {
    if (!pp) return E_POINTER;
    *pp = new TableTypeLib(lib);
    return S_OK;
}

} // namespace vodid::com
