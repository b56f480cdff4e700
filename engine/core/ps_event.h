// A topic of publish/subscribe: a named event that the event manager numbers.
#pragma once

#include "platform/base/cstring.h"

class CQCPsEvent {
public:
    explicit CQCPsEvent(const CString& name) : m_name(name) {}
    CQCPsEvent(const CQCPsEvent&) = default;
    CQCPsEvent& operator=(const CQCPsEvent&) = default;
    virtual ~CQCPsEvent() = default;

    // Whether the other event stands for the same topic.
    virtual bool isEqual(const CQCPsEvent* other) const = 0;

    const CString& getName() const { return m_name; }
    int getId() const { return m_id; }
    void setId(int id) { m_id = id; }

private:
    CString m_name;
    int m_id = 0;
};
