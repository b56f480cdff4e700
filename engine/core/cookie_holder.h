// The 16-bit event id under which an object publishes or subscribes.
#pragma once

#include <cstdint>

class CQCPsMessage;

// Holds the id of a registered event (0: no topic; ids start at 1) and publishes under it.
class CQCCookieHolder {
public:
    CQCCookieHolder() = default;
    CQCCookieHolder(const CQCCookieHolder&) = default;
    CQCCookieHolder& operator=(const CQCCookieHolder&) = default;
    virtual ~CQCCookieHolder() = default;

    virtual void setCookie(uint16_t cookie) { m_cookie = cookie; }
    uint16_t getCookie() const { return m_cookie; }

    // Delivers the message synchronously to every subscriber of this holder's cookie.
    void publish(CQCPsMessage* message);

private:
    uint16_t m_cookie = 0;
};
