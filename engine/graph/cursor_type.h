// Mouse-pointer shapes: one stateless singleton per standard system cursor, named by the cursor's
// resource number, and the small value object that holds one of them and persists its id.
#pragma once

#include "engine/core/persistable.h"
#include "platform/base/cstring.h"

class CQCCursorTypeImpl {
public:
    virtual ~CQCCursorTypeImpl() = default;
    virtual int getId() const = 0;
    virtual CString getName() const = 0;
    // Makes the shape the current mouse cursor.
    virtual void apply() const = 0;

    // The shape of that id; any other id throws CQCInvalidPropertyValueException (20002).
    static const CQCCursorTypeImpl& findImpl(int id);
};

// A standard cursor of the system, loaded by its resource number.
class CQCSystemCursorType : public CQCCursorTypeImpl {
public:
    int getId() const override { return m_id; }
    CString getName() const override { return CString(m_name); }
    void apply() const override;

protected:
    CQCSystemCursorType(int id, const char16_t* name) : m_id(id), m_name(name) {}

private:
    int m_id;
    const char16_t* m_name;
};

#define QC_DECLARE_CURSOR_TYPE(Class)                                                                        \
    class Class final : public CQCSystemCursorType {                                                         \
    public:                                                                                                  \
        static const Class& instance();                                                                      \
                                                                                                             \
    private:                                                                                                 \
        Class();                                                                                             \
    };

QC_DECLARE_CURSOR_TYPE(CQCArrowCursorType)       // 32512
QC_DECLARE_CURSOR_TYPE(CQCBeamCursorType)        // 32513
QC_DECLARE_CURSOR_TYPE(CQCWaitCursorType)        // 32514
QC_DECLARE_CURSOR_TYPE(CQCCrossCursorType)       // 32515
QC_DECLARE_CURSOR_TYPE(CQCUpArrowCursorType)     // 32516
QC_DECLARE_CURSOR_TYPE(CQCSizeCursorType)        // 32640
QC_DECLARE_CURSOR_TYPE(CQCIconCursorType)        // 32641
QC_DECLARE_CURSOR_TYPE(CQCSizeNWSECursorType)    // 32642
QC_DECLARE_CURSOR_TYPE(CQCSizeNESWCursorType)    // 32643
QC_DECLARE_CURSOR_TYPE(CQCSizeWECursorType)      // 32644
QC_DECLARE_CURSOR_TYPE(CQCSizeNSCursorType)      // 32645
QC_DECLARE_CURSOR_TYPE(CQCSizeAllCursorType)     // 32646
QC_DECLARE_CURSOR_TYPE(CQCNoCursorType)          // 32648
QC_DECLARE_CURSOR_TYPE(CQCAppStartingCursorType) // 32650

#undef QC_DECLARE_CURSOR_TYPE

// Held by value; copying shares the singleton. It never holds anything but one of the shapes above.
class CQCCursorType : public CQCPersistable {
public:
    // The arrow.
    CQCCursorType();
    // Throws CQCInvalidPropertyValueException (20002) for an id that names no shape.
    explicit CQCCursorType(int id);
    CQCCursorType(const CQCCursorType& other) = default;
    CQCCursorType& operator=(const CQCCursorType& other) = default;
    ~CQCCursorType() override = default;

    int getId() const { return m_shape->getId(); }
    CString getName() const { return m_shape->getName(); }
    void apply() const { m_shape->apply(); }

    // "Type": the shape's id. Reading an id that names no shape throws (20002) and keeps the shape.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    const CQCCursorTypeImpl* m_shape;
};
