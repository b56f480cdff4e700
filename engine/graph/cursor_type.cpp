/*
 * Turns the resource numbers of the standard system cursors into shared shape objects and loads
 * the matching cursor when one is applied. findImpl() is the one way from a number to a shape; the
 * constructor taking an id and readProperties() both go through it, so an unknown number ends in
 * the same exception. The value object keeps just a pointer to a shape and persists its number.
 */
#include "engine/graph/cursor_type.h"

#include "engine/core/exceptions.h"
#include "engine/core/property_node.h"
#include "engine/core/property_value_pair.h"
#include "engine/core/value_format.h"
#include "platform/ui/cursor.h"

// With a null module LoadCursorW takes a predefined system cursor. That cursor is shared, so it is
// not destroyed here.
void CQCSystemCursorType::apply() const {
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCE(m_id)));
}

// The function-local static is built at the first call of instance() and lives until the program
// ends, which lets value objects keep plain pointers to it. The constructor is private, so no
// second object of a shape can be made elsewhere.
#define QC_DEFINE_CURSOR_TYPE(Class, id, name)                                                               \
    Class::Class() : CQCSystemCursorType(id, name) {}                                                        \
    const Class& Class::instance() {                                                                         \
        static const Class shape;                                                                            \
        return shape;                                                                                        \
    }

// Each number here must agree with its case in findImpl(): getId() supplies the number that is
// written, and findImpl() must lead it back to the same class when it is read.
QC_DEFINE_CURSOR_TYPE(CQCArrowCursorType, 32512, u"Arrow")
QC_DEFINE_CURSOR_TYPE(CQCBeamCursorType, 32513, u"Beam")
QC_DEFINE_CURSOR_TYPE(CQCWaitCursorType, 32514, u"Wait")
QC_DEFINE_CURSOR_TYPE(CQCCrossCursorType, 32515, u"Cross")
QC_DEFINE_CURSOR_TYPE(CQCUpArrowCursorType, 32516, u"UpArrow")
QC_DEFINE_CURSOR_TYPE(CQCSizeCursorType, 32640, u"Size")
QC_DEFINE_CURSOR_TYPE(CQCIconCursorType, 32641, u"Icon")
QC_DEFINE_CURSOR_TYPE(CQCSizeNWSECursorType, 32642, u"SizeNWSE")
QC_DEFINE_CURSOR_TYPE(CQCSizeNESWCursorType, 32643, u"SizeNESW")
QC_DEFINE_CURSOR_TYPE(CQCSizeWECursorType, 32644, u"SizeWE")
QC_DEFINE_CURSOR_TYPE(CQCSizeNSCursorType, 32645, u"SizeNS")
QC_DEFINE_CURSOR_TYPE(CQCSizeAllCursorType, 32646, u"SizeAll")
QC_DEFINE_CURSOR_TYPE(CQCNoCursorType, 32648, u"No")
QC_DEFINE_CURSOR_TYPE(CQCAppStartingCursorType, 32650, u"AppStarting")

#undef QC_DEFINE_CURSOR_TYPE

const CQCCursorTypeImpl& CQCCursorTypeImpl::findImpl(int id) {
    // The numbers have gaps: 32647 and 32649, for example, reach the default branch and throw.
    switch (id) {
    case 32512:
        return CQCArrowCursorType::instance();
    case 32513:
        return CQCBeamCursorType::instance();
    case 32514:
        return CQCWaitCursorType::instance();
    case 32515:
        return CQCCrossCursorType::instance();
    case 32516:
        return CQCUpArrowCursorType::instance();
    case 32640:
        return CQCSizeCursorType::instance();
    case 32641:
        return CQCIconCursorType::instance();
    case 32642:
        return CQCSizeNWSECursorType::instance();
    case 32643:
        return CQCSizeNESWCursorType::instance();
    case 32644:
        return CQCSizeWECursorType::instance();
    case 32645:
        return CQCSizeNSCursorType::instance();
    case 32646:
        return CQCSizeAllCursorType::instance();
    case 32648:
        return CQCNoCursorType::instance();
    case 32650:
        return CQCAppStartingCursorType::instance();
    default:
        throw QCExceptions::CQCInvalidPropertyValueException();
    }
}

// Takes the singleton directly, without the lookup, so default construction cannot meet an unknown
// id.
CQCCursorType::CQCCursorType() : m_shape(&CQCArrowCursorType::instance()) {}

CQCCursorType::CQCCursorType(int id) : m_shape(&CQCCursorTypeImpl::findImpl(id)) {}

void CQCCursorType::readProperties(CQCPropertyNode* node) {
    if (!node) return;
    const CString text = node->getValue(u"Type");
    // The lookup runs before the assignment, so when it throws m_shape still points to the former
    // shape. An empty value skips the lookup altogether.
    if (!text.IsEmpty()) m_shape = &CQCCursorTypeImpl::findImpl(ParseLong(text));
}

void CQCCursorType::writeProperties(CQCPropertyNode* node) {
    if (!node) return;
    node->addPair(new CQCPropertyValuePair(CString(u"Type"), getId()));
}
