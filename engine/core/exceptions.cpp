/*
 * Builds four exceptions, each passing a fixed text and a code from 20000 to 20003 to the common
 * base.
 */
#include "engine/core/exceptions.h"

namespace QCExceptions {

namespace {

// The fixed texts, made on first use.
const CString& penStillActiveText() {
    // A function-local static is constructed at the first call, so the text exists even for an
    // exception made during static initialisation.
    static const CString text(u"Pen Has Not Been Deselected From DC");
    return text;
}
const CString& indexOutOfBoundsText() {
    static const CString text(u"Index Out Of Bounds");
    return text;
}
const CString& invalidPropertyValueText() {
    static const CString text(u"Invalid Value For This Property");
    return text;
}
const CString& nonUniqueKeyText() {
    static const CString text(u"Key Is Not Unique");
    return text;
}

} // namespace

// The base keeps its own copy of the text in m_message.
CQCPenStillActiveException::CQCPenStillActiveException() : CQCException(penStillActiveText(), 20000) {}
CQCIndexOutOfBoundsException::CQCIndexOutOfBoundsException() : CQCException(indexOutOfBoundsText(), 20001) {}
CQCInvalidPropertyValueException::CQCInvalidPropertyValueException()
    : CQCException(invalidPropertyValueText(), 20002) {}
CQCNonUniqueKeyException::CQCNonUniqueKeyException() : CQCException(nonUniqueKeyText(), 20003) {}

} // namespace QCExceptions
