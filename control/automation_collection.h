// What the control's automation collections share: the errors they raise, how they read the Index that a
// script passes to Item and Remove, the look-up of a member by that index, and the For Each enumerator.
//
//   LPDISPATCH CFootnotes::Item(const VARIANT* index) {
//       const QCCollectionIndex which = QCReadCollectionIndex(index, true);
//       CFootnote* note = QCItemOf<CFootnote>(which, getCount(), [&](LONG i) { return getAt(i); }, keyOf);
//       if (!note) QCThrowItemNotFound();
//       return note->GetIDispatch(TRUE);
//   }
#pragma once

#include "control/automation_object.h"
#include "platform/base/cstring.h"
#include "platform/com/enum_variant.h"
#include "platform/com/variant.h"

#include <new>

// Code 20003 with text 32784 "Item Not Found In Collection".
[[noreturn]] void QCThrowItemNotFound();
// Code 20000 with the text "Non-Unique Key".
[[noreturn]] void QCThrowNonUniqueKey();
// Code 20002 with the text "Invalid Value For This Property".
[[noreturn]] void QCThrowInvalidValue();
inline constexpr WORD VODID_E_INVALID_VALUE = 20002;

// The Index of an Item or Remove call, as the collection reads it. A VT_BYREF index (a script variable) is
// read through.
struct QCCollectionIndex {
    enum class Kind { Nothing, Object, Name, Position };
    Kind kind = Kind::Nothing;
    LPDISPATCH object = nullptr; // the caller's; no reference is held
    CString name;
    LONG position = 0; // 1-based as the script gave it
};
// byObjectOrName: an object or a string is taken as such (name-keyed collections); otherwise, and for every
// other type, the value converted to a 4-byte integer (VariantChangeType); one that does not convert is
// Nothing.
QCCollectionIndex QCReadCollectionIndex(const VARIANT* index, bool byObjectOrName);

// Case-insensitive key comparison of the collections.
bool QCKeysEqual(const CString& a, const CString& b);

// The 0-based position of the member an index names in a collection of `count` members, -1 when none:
// a position inside 1..count; the first member whose key equals a name; for an object of class Member,
// the first member whose key equals the object's key (Remove's rule; an object of another class finds
// nothing). at(i) answers the engine member at 0-based i; key(Member&) its key; members that are no
// Member are passed over.
template <class Member, class At, class Key>
LONG QCFindPosition(const QCCollectionIndex& index, LONG count, At at, Key key) {
    switch (index.kind) {
    case QCCollectionIndex::Kind::Position:
        return index.position >= 1 && index.position <= count ? index.position - 1 : -1;
    case QCCollectionIndex::Kind::Object:
    case QCCollectionIndex::Kind::Name: {
        CString name;
        if (index.kind == QCCollectionIndex::Kind::Object) {
            Member* object = QCWrapperFromIDispatch<Member>(index.object);
            if (!object) return -1;
            name = key(*object);
        } else {
            name = index.name;
        }
        for (LONG i = 0; i < count; ++i) {
            Member* member = dynamic_cast<Member*>(at(i));
            if (member && QCKeysEqual(key(*member), name)) return i;
        }
        return -1;
    }
    case QCCollectionIndex::Kind::Nothing:
        break;
    }
    return -1;
}

// The member an Item index names: an object of class Member is itself (wherever it lives, also after it
// left the collection), otherwise QCFindPosition's member. Null when nothing is found.
template <class Member, class At, class Key>
Member* QCItemOf(const QCCollectionIndex& index, LONG count, At at, Key key) {
    if (index.kind == QCCollectionIndex::Kind::Object) return QCWrapperFromIDispatch<Member>(index.object);
    const LONG position = QCFindPosition<Member>(index, count, at, key);
    return position < 0 ? nullptr : dynamic_cast<Member*>(at(position));
}

// The For Each enumerator of a collection wrapper (IEnumVARIANT); Self is the enumerator class that
// derives from it (CEnumFootnotes), so clones are of that class. Traits:
//   using Collection = CFootnotes;
//   static LONG count(Collection&);                   // members now
//   static CCmdTarget* at(Collection&, LONG index);   // the member's automation object, null when it is none
// It reads the collection's current members on every call, so members added behind its position are handed
// out and members removed before it shift the rest. It holds a reference on the collection and the module
// lock, so neither goes while a script keeps a half-done loop.
template <class Self, class Traits> class CQCCollectionEnum : public CCmdTarget {
public:
    using Collection = typename Traits::Collection;

    CQCCollectionEnum(Collection* collection, LONG position)
        : m_collection(collection), m_position(position) {
        EnableAutomation();
        AfxOleLockApp();
        if (m_collection) m_collection->GetIDispatch(FALSE)->AddRef();
    }
    ~CQCCollectionEnum() override {
        if (m_collection) m_collection->GetIDispatch(FALSE)->Release();
        AfxOleUnlockApp();
    }

    // A new enumerator at the collection's start; the caller owns its one reference.
    static IEnumVARIANT* Create(Collection* collection) {
        auto* enumerator = new (std::nothrow) Self(collection, 0);
        if (!enumerator) return nullptr;
        enumerator->m_xEnumVARIANT.m_pOuter = enumerator;
        enumerator->m_xEnumVARIANT.Reset();
        return &enumerator->m_xEnumVARIANT;
    }

    const AFX_INTERFACEMAP* GetInterfaceMap() const override {
        static const AFX_INTERFACEMAP_ENTRY entries[] = {{&IID_IEnumVARIANT,
                                                          [](CCmdTarget* t) -> IUnknown* {
                                                              auto* self = static_cast<CQCCollectionEnum*>(t);
                                                              self->m_xEnumVARIANT.m_pOuter = t;
                                                              return &self->m_xEnumVARIANT;
                                                          }},
                                                         {nullptr, nullptr}};
        static const AFX_INTERFACEMAP map{&CCmdTarget::GetThisInterfaceMap, entries, 1};
        return &map;
    }

private:
    class XEnumVARIANT final : public IEnumVARIANT {
    public:
        CCmdTarget* m_pOuter = nullptr;
        HRESULT QueryInterface(REFIID riid, void** ppv) override {
            return m_pOuter->InternalQueryInterface(&riid, ppv);
        }
        ULONG AddRef() override { return m_pOuter->InternalAddRef(); }
        ULONG Release() override { return m_pOuter->InternalRelease(); }

        HRESULT Next(ULONG celt, VARIANT* rgVar, ULONG* pceltFetched) override {
            auto* self = static_cast<CQCCollectionEnum*>(m_pOuter);
            if (pceltFetched) *pceltFetched = 0;
            if (!pceltFetched && celt > 1) return E_INVALIDARG;
            if (celt && !rgVar) return E_POINTER;
            for (ULONG i = 0; i < celt; ++i)
                VariantInit(&rgVar[i]);
            if (!self->m_collection) return celt ? S_FALSE : S_OK;
            ULONG fetched = 0;
            while (fetched < celt && self->m_position < Traits::count(*self->m_collection)) {
                CCmdTarget* member = Traits::at(*self->m_collection, self->m_position);
                if (!member) return E_UNEXPECTED;
                rgVar[fetched].vt = VT_DISPATCH;
                rgVar[fetched].pdispVal = member->GetIDispatch(TRUE);
                ++fetched;
                if (pceltFetched) ++*pceltFetched;
                ++self->m_position;
            }
            return fetched == celt ? S_OK : S_FALSE;
        }
        HRESULT Skip(ULONG celt) override {
            auto* self = static_cast<CQCCollectionEnum*>(m_pOuter);
            if (!self->m_collection) return E_UNEXPECTED;
            ULONG skipped = 0;
            while (skipped < celt && self->m_position < Traits::count(*self->m_collection)) {
                ++self->m_position;
                ++skipped;
            }
            return skipped == celt ? S_OK : S_FALSE;
        }
        HRESULT Reset() override {
            static_cast<CQCCollectionEnum*>(m_pOuter)->m_position = 0;
            return S_OK;
        }
        HRESULT Clone(IEnumVARIANT** ppEnum) override {
            if (!ppEnum) return E_POINTER;
            auto* self = static_cast<CQCCollectionEnum*>(m_pOuter);
            auto* copy = new (std::nothrow) Self(self->m_collection, self->m_position);
            *ppEnum = nullptr;
            if (!copy) return E_OUTOFMEMORY;
            copy->m_xEnumVARIANT.m_pOuter = copy;
            *ppEnum = &copy->m_xEnumVARIANT;
            return S_OK;
        }
    };

    Collection* m_collection;
    LONG m_position;
    XEnumVARIANT m_xEnumVARIANT;
};
