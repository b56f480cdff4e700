// The module of a local server program that ends with its last client: the last Unlock asks the program to
// end, and serveUntilUnused waits for that, serving on while a client took the class object just as the
// count fell to 0.
#pragma once

#include "platform/com/class_factory.h"

#include <condition_variable>
#include <mutex>

class VODID_PER_BINARY CLocalServerModule : public CComModule {
public:
    LONG Unlock() override {
        LONG n = CComModule::Unlock();
        if (n == 0) {
            std::lock_guard g(m_quitLock);
            m_quitAsked = true;
            m_quit.notify_all();
        }
        return n;
    }
    // Returns once the lock count fell to 0 and stayed there.
    void serveUntilUnused() {
        std::unique_lock g(m_quitLock);
        do {
            m_quit.wait(g, [this] { return m_quitAsked; });
            m_quitAsked = false;
        } while (GetLockCount() > 0);
    }

private:
    std::mutex m_quitLock;
    std::condition_variable m_quit;
    bool m_quitAsked = false;
};
