// Receiver of published messages.
#pragma once

#include "engine/core/cookie_holder.h"

class CQCPsEvent;
class CQCPsMessage;

class CQCSubscriber : public CQCCookieHolder {
public:
    ~CQCSubscriber() override = default;
    void setCookie(uint16_t cookie) override { CQCCookieHolder::setCookie(cookie); }
    // Called inside the publisher's call; the event is null when it was unregistered meanwhile.
    // The message lives only during the call.
    virtual void onEvent(CQCPsEvent* event, CQCPsMessage* message) = 0;
};
