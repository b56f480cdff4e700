// Engine exceptions: a text and a numeric code, thrown and caught by value.
#pragma once

#include "platform/base/cstring.h"

namespace QCExceptions {

class CQCException {
public:
    CQCException() = default;
    CQCException(const CString& message, int code) : m_message(message), m_code(code) {}
    CQCException(const CQCException&) = default;
    CQCException& operator=(const CQCException&) = default;
    virtual ~CQCException() = default;

    const CString& getMessage() const { return m_message; }
    int getCode() const { return m_code; }

private:
    CString m_message;
    int m_code = 0;
};

// Defined for callers that catch through the base; the engine throws only
// CQCInvalidPropertyValueException.
class CQCPenStillActiveException : public CQCException {
public:
    CQCPenStillActiveException();
};

class CQCIndexOutOfBoundsException : public CQCException {
public:
    CQCIndexOutOfBoundsException();
};

class CQCInvalidPropertyValueException : public CQCException {
public:
    CQCInvalidPropertyValueException();
};

class CQCNonUniqueKeyException : public CQCException {
public:
    CQCNonUniqueKeyException();
};

} // namespace QCExceptions
