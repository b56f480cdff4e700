/*
 * Sends a message through the publish-subscribe manager under the holder's cookie.
 */
#include "engine/core/cookie_holder.h"

#include "engine/core/publish_subscribe_manager.h"

void CQCCookieHolder::publish(CQCPsMessage* message) {
    CQCPublishSubscribeManager::publish(m_cookie, message);
}
