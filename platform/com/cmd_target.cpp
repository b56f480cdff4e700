/*
 * Turns dispatch maps into type tables and answers IUnknown and IDispatch calls on a command
 * target. GetIDsOfNames and Invoke both ask DispMap::table for the table, which add_map fills from
 * the map and then its bases on first use; later calls share it. Interface queries try the
 * dispatch part first and then the interface maps, from the most derived class to the base. The
 * dispatch part counts on the outer object's m_dwRef, so a release through it can end the object
 * and the part together.
 */
#include "platform/com/cmd_target.h"

#include <vector>

#include "platform/base/text_convert.h"

namespace vodid::com {

namespace {

// Bit 0x40 marks a parameter passed by reference and the other bits are the type: VTS_PI4, 0x43,
// becomes VT_BYREF | VT_I4, while VTS_I4, 0x03, stays VT_I4.
VARTYPE vt_from_vts(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b & 0x40) ? static_cast<VARTYPE>(VT_BYREF | (b & ~0x40)) : static_cast<VARTYPE>(b);
}

// Names a caller cannot spell (they start with a blank) unless the entry gives names.
std::vector<ParamInfo> params_from_vts(const char* vts, const char* names) {
    std::vector<ParamInfo> out;
    const char* next = names;
    for (const char* p = vts ? vts : ""; *p; ++p) {
        ParamInfo pi;
        // The type string alone sets the parameter count. When the names run out, placeholders
        // follow: "Name,Color" with three types gives Name, Color and " p2".
        if (next && *next) {
            const char* end = next;
            while (*end && *end != ',')
                ++end;
            pi.name = fromUtf8(std::string(next, end));
            next = *end ? end + 1 : end;
        } else {
            pi.name = u" p";
            pi.name.push_back(static_cast<char16_t>(u'0' + out.size() % 10));
        }
        pi.vt = vt_from_vts(*p);
        pi.flags = (pi.vt & VT_BYREF) ? USHORT(PARAMFLAG_FIN | PARAMFLAG_FOUT) : PARAMFLAG_FIN;
        out.push_back(std::move(pi));
    }
    return out;
}

void add_map(TypeInfoData& t, const DispMap* map, int level) {
    if (!map) return;
    std::vector<std::pair<std::u16string, DISPID>> aliases;
    for (size_t i = 0; i < map->count; ++i) {
        const DispMapEntry& e = map->entries[i];
        // The inheritance level goes in the high word and the position, from 1, in the low word,
        // so that base entries don't collide with derived ones. The third entry of the direct base
        // gets 0x10003. Alias entries take up a position too, so moving one shifts the DISPIDs
        // after it.
        const DISPID position = static_cast<DISPID>((level << 16) | static_cast<DISPID>(i + 1));
        const DISPID id = e.dispid != DISPID_UNKNOWN ? e.dispid : position;
        const std::u16string name = e.name ? fromUtf8(e.name) : std::u16string();
        if (e.alias) {
            // Held back until the loop ends, so an alias may stand before the entry it names.
            aliases.emplace_back(name, e.dispid);
            continue;
        }
        MemberInfo m;
        m.name = name;
        m.dispid = id;
        m.resultVt = e.vt;
        m.returnStyle = ReturnStyle::Value;
        m.params = params_from_vts(e.vtsParams, e.paramNames);
        if (e.method) {
            m.invkind = INVOKE_FUNC;
            m.thunk = e.method;
            t.members.push_back(std::move(m));
        } else {
            // A property: the get as described, the put with no result and the new value as a last parameter.
            m.invkind = INVOKE_PROPERTYGET;
            m.thunk = e.get;
            // Copied before m is moved into the table. Index parameters stay in front of the new
            // value: a VT_BSTR property with one VTS_I4 index has a put that takes the index, then
            // the string.
            MemberInfo p = m;
            p.invkind = INVOKE_PROPERTYPUT;
            p.resultVt = VT_EMPTY;
            ParamInfo value;
            value.name = u"newValue";
            value.vt = e.vt;
            p.params.push_back(std::move(value));
            p.thunk = e.put;
            t.members.push_back(std::move(m));
            t.members.push_back(std::move(p));
        }
    }
    // Default members: copies of the named entry under DISPID_VALUE (looked up after the names).
    for (auto& [name, dispid] : aliases) {
        // Copies are gathered first because appending to t.members while iterating over it would
        // invalidate the loop. A property yields two, its get and its put.
        std::vector<MemberInfo> copies;
        for (const MemberInfo& m : t.members)
            if (names_equal_nocase(m.name.c_str(), name.c_str())) copies.push_back(m);
        for (MemberInfo& c : copies) {
            c.dispid = dispid;
            t.members.push_back(std::move(c));
        }
    }
    // Bases come last, so derived members stand earlier in the table. An alias therefore can't
    // match a member that only a base map has.
    if (map->base) add_map(t, map->base(), level + 1);
}

} // namespace

const TypeInfoData& DispMap::table() const {
    if (const TypeInfoData* t = built.load()) return *t;
    auto* t = new TypeInfoData(); // lives for the process, like the map
    t->kind = TKIND_DISPATCH;
    add_map(*t, this, 0);
    const TypeInfoData* expected = nullptr;
    // Threads may build the table at the same time, but only one publishes it. A loser deletes its
    // own copy and returns the winner's, which the failed exchange has stored in expected.
    if (!built.compare_exchange_strong(expected, t)) {
        delete t;
        return *expected;
    }
    return *t;
}

} // namespace vodid::com

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::CCmdTarget() {
    m_xDispatch.m_pOuter = this;
}
CCmdTarget::~CCmdTarget() {
    // An object released while the process exits can outlive its module.
    if (m_pLockedModule && vodid_module_alive(m_pLockedModule)) m_pLockedModule->Unlock();
}

DWORD CCmdTarget::InternalRelease() {
    // The count is kept in a local because OnFinalRelease deletes the object by default; no member
    // may be touched after it.
    const LONG n = --m_dwRef;
    if (n == 0) OnFinalRelease();
    return static_cast<DWORD>(n);
}

LPDISPATCH CCmdTarget::GetIDispatch(BOOL bAddRef) {
    if (bAddRef) InternalAddRef();
    return &m_xDispatch;
}

CCmdTarget* CCmdTarget::FromIDispatch(LPDISPATCH lpDispatch) {
    auto* x = dynamic_cast<XDispatch*>(lpDispatch);
    return x ? x->m_pOuter : nullptr;
}

const vodid::com::DispMap* CCmdTarget::GetThisDispatchMap() {
    // Ends the chain of maps: no base and no entries, so add_map stops here.
    static const vodid::com::DispMap map{nullptr, nullptr, 0};
    return &map;
}

const AFX_INTERFACEMAP* CCmdTarget::GetThisInterfaceMap() {
    static const AFX_INTERFACEMAP map{nullptr, nullptr, 0};
    return &map;
}

HRESULT CCmdTarget::InternalQueryInterface(const void* iid, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    const IID& riid = *static_cast<const IID*>(iid);
    // IUnknown is answered even without automation, and with the same pointer as IDispatch, since
    // COM clients compare IUnknown pointers to tell whether two interfaces belong to one object.
    if (IsEqualIID(riid, IID_IUnknown) || (m_bAutomation && IsEqualIID(riid, IID_IDispatch))) {
        *ppv = static_cast<IDispatch*>(&m_xDispatch);
        InternalAddRef();
        return S_OK;
    }
    IID dispatchIid{};
    if (m_bAutomation && GetDispatchIID(&dispatchIid) && IsEqualIID(riid, dispatchIid)) {
        *ppv = static_cast<IDispatch*>(&m_xDispatch);
        InternalAddRef();
        return S_OK;
    }
    // The first match wins, so a derived class's entry hides a base entry for the same IID.
    for (const AFX_INTERFACEMAP* map = GetInterfaceMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (size_t i = 0; i < map->count; ++i) {
            if (IsEqualIID(*map->pEntry[i].piid, riid)) {
                *ppv = map->pEntry[i].part(this);
                InternalAddRef();
                return S_OK;
            }
        }
    }
    return E_NOINTERFACE;
}

HRESULT CCmdTarget::XDispatch::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    // Names are resolved from the dispatch map; type information only when the object names a library.
    *pctinfo = m_pOuter->GetTypeInfoCount();
    return S_OK;
}

HRESULT CCmdTarget::XDispatch::GetTypeInfo(UINT index, LCID lcid, ITypeInfo** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    IID iid{};
    // Type information needs a nonzero count and a dispatch IID from the object; only index 0
    // exists.
    if (index != 0 || m_pOuter->GetTypeInfoCount() == 0 || !m_pOuter->GetDispatchIID(&iid))
        return DISP_E_BADINDEX;
    CComPtr<ITypeLib> lib;
    HRESULT hr = m_pOuter->GetTypeLib(lcid, &lib);
    if (FAILED(hr)) return hr;
    return lib->GetTypeInfoOfGuid(iid, pp);
}

HRESULT CCmdTarget::XDispatch::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT c, LCID, DISPID* ids) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return vodid::com::GetIDsOfNamesTable(m_pOuter->GetDispatchMap()->table(), names, c, ids);
}

HRESULT CCmdTarget::XDispatch::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* dp, VARIANT* res,
                                      EXCEPINFO* ei, UINT* argErr) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    CCmdTarget* outer = m_pOuter;
    outer->InternalAddRef(); // the call may release the caller's reference
    HRESULT hr =
        vodid::com::InvokeTable(outer->GetDispatchMap()->table(), outer, id, flags, dp, res, ei, argErr);
    // This may destroy the object and this part with it, so only locals are used afterwards.
    outer->InternalRelease();
    return hr;
}
