// A persisted choice of one of the shared date formats, stored as its id under "Type".
#pragma once

#include "engine/core/persistable.h"
#include "engine/graph/date_format_impl.h"

class CQCDateFormat : public CQCPersistable {
public:
    static constexpr int kDefaultId = 12; // the locale's short date and time

    CQCDateFormat();
    // An id outside 0..13 gives the default format.
    explicit CQCDateFormat(int id);
    // Copies share the strategy.
    CQCDateFormat(const CQCDateFormat&) = default;
    CQCDateFormat& operator=(const CQCDateFormat&) = default;
    ~CQCDateFormat() override = default;

    int getId() const { return m_impl->getId(); }
    CString getName() const { return m_impl->getName(); }
    CString format(const CQCDateTime& dateTime) const { return m_impl->format(dateTime); }
    CString getMask() const { return m_impl->getMask(); }
    short getLineCount() const { return m_impl->getLineCount(); }
    const CQCDateFormatImpl* getImpl() const { return m_impl; }

    // Switches to the format of the id; an id outside 0..13 raises
    // CQCInvalidPropertyValueException and keeps the current format.
    void setId(int id);

    // "Type": a number switches to that format; an empty or absent value, or an id that names no
    // format, keeps the current one.
    void readProperties(CQCPropertyNode* node) override;
    // Adds "Type" = the id (VT_I4).
    void writeProperties(CQCPropertyNode* node) override;

private:
    const CQCDateFormatImpl* m_impl;
};
