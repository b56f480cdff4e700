/*
 * Raises the collections' shared errors and turns a script's index argument into an object, a name
 * or a position. Reading only classifies the argument; whether a member matches is decided later
 * by QCFindPosition or QCItemOf.
 */
#include "control/automation_collection.h"

#include "control/module_helpers.h"

void QCThrowItemNotFound() {
    ThrowDispatchError(IDS_ITEM_NOT_FOUND, VODID_E_ITEM_NOT_FOUND);
}

void QCThrowNonUniqueKey() {
    ThrowDispatchErrorText(CString(u"Non-Unique Key"), VODID_E_NON_UNIQUE_KEY);
}

void QCThrowInvalidValue() {
    ThrowDispatchErrorText(CString(u"Invalid Value For This Property"), VODID_E_INVALID_VALUE);
}

// "High" and "HIGH" count as the same key.
bool QCKeysEqual(const CString& a, const CString& b) {
    return a.CompareNoCase(b) == 0;
}

QCCollectionIndex QCReadCollectionIndex(const VARIANT* index, bool byObjectOrName) {
    QCCollectionIndex result;
    if (!index) return result;
    // A script variable arrives as VT_BYREF | VT_VARIANT, a typed one as VT_BYREF | type.
    const VARIANT* value = index;
    // Script variables can be nested references, so this follows them until a real value is
    // reached.
    while (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal)
        value = value->pvarVal;
    const VARTYPE type = static_cast<VARTYPE>(value->vt & ~VT_BYREF);
    const bool byRef = (value->vt & VT_BYREF) != 0;
    if (byObjectOrName && (type == VT_DISPATCH || type == VT_UNKNOWN)) {
        IUnknown* object = type == VT_DISPATCH ? (byRef ? *value->ppdispVal : value->pdispVal)
                                               : (byRef ? *value->ppunkVal : value->punkVal);
        if (!object) return result;
        IDispatch* dispatch = nullptr;
        // The query lets a VT_UNKNOWN argument serve as well, since the member lookup works from
        // an IDispatch.
        if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch))) || !dispatch)
            return result;
        dispatch->Release(); // the caller's argument keeps the object alive for the call
        result.kind = QCCollectionIndex::Kind::Object;
        result.object = dispatch;
        return result;
    }
    // With byObjectOrName set, the string "2" is the name "2", not position 2. Without it, the
    // conversion below makes it position 2.
    if (byObjectOrName && type == VT_BSTR) {
        const BSTR text = byRef ? *value->pbstrVal : value->bstrVal;
        result.kind = QCCollectionIndex::Kind::Name;
        result.name = text ? CString(text) : CString();
        return result;
    }
    VARIANT number;
    VariantInit(&number);
    // A double such as 2.6 rounds to position 3. An empty variant converts to 0, which lies below
    // the first position and so matches no member.
    if (FAILED(VariantChangeType(&number, value, 0, VT_I4))) return result;
    result.kind = QCCollectionIndex::Kind::Position;
    result.position = number.lVal;
    return result;
}
