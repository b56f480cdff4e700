// Intrusive reference counting of engine objects and the two owning pointer templates.
#pragma once

#include "platform/base/win_types.h"

#include <atomic>
#include <cstddef>
#include <type_traits>

// Base of every shared engine object: an intrusive count, 0 after construction. The object is
// deleted through its virtual destructor when release brings the count to 0. A class that is also
// an automation object overrides addRef/release to count on its automation face instead.
class CQCRef {
public:
    CQCRef() = default;
    // A copy is a new object: it starts uncounted, and assignment never touches the target's count.
    CQCRef(const CQCRef&) : m_refCount(0) {}
    CQCRef& operator=(const CQCRef&) { return *this; }

    virtual LONG addRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Defined out of line (ref.cpp): inlined into a caller that holds a derived pointer, the compiler
    // loses track of the virtual destructor's adjustment and warns of a delete at an offset.
    virtual void release();
    virtual LONG getRefCount() { return m_refCount.load(std::memory_order_relaxed); }
    virtual ~CQCRef() = default;

private:
    std::atomic<LONG> m_refCount{0};
};

// Shared ownership of an engine object through its CQCRef part.
template <class T> class CQCRefPtr {
public:
    CQCRefPtr() = default;
    CQCRefPtr(std::nullptr_t) {}
    CQCRefPtr(T* p) : m_p(p) { addRefOf(m_p); }
    CQCRefPtr(const CQCRefPtr& other) : m_p(other.m_p) { addRefOf(m_p); }
    template <class U>
    requires std::is_convertible_v<U*, T*> CQCRefPtr(const CQCRefPtr<U>& other) : m_p(other.get()) {
        addRefOf(m_p);
    }
    CQCRefPtr(CQCRefPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~CQCRefPtr() { releaseOf(m_p); }

    // Assigning the held pointer changes nothing; otherwise the old object is released first.
    T* operator=(T* p) {
        if (p != m_p) {
            T* old = m_p;
            m_p = nullptr;
            releaseOf(old);
            m_p = p;
            addRefOf(m_p);
        }
        return m_p;
    }
    T* operator=(const CQCRefPtr& other) { return operator=(other.m_p); }
    template <class U>
    requires std::is_convertible_v<U*, T*> T* operator=(const CQCRefPtr<U>& other) {
        return operator=(static_cast<T*>(other.get()));
    }
    T* operator=(CQCRefPtr&& other) noexcept {
        if (this != &other) {
            T* old = m_p;
            m_p = other.m_p;
            other.m_p = nullptr;
            releaseOf(old);
        }
        return m_p;
    }
    T* operator=(std::nullptr_t) { return operator=(static_cast<T*>(nullptr)); }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    operator T*() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    friend bool operator==(const CQCRefPtr& a, T* b) noexcept { return a.m_p == b; }
    friend bool operator==(const CQCRefPtr& a, const T* b) noexcept { return a.m_p == b; }
    friend bool operator==(const CQCRefPtr& a, const CQCRefPtr& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const CQCRefPtr& a, std::nullptr_t) noexcept { return a.m_p == nullptr; }

private:
    static void addRefOf(T* p) {
        if (p) static_cast<CQCRef*>(p)->addRef();
    }
    static void releaseOf(T* p) {
        if (p) static_cast<CQCRef*>(p)->release();
    }
    T* m_p = nullptr;
};

// Single owner of an object (the root of a property-node tree while it is built, streamed or
// parsed); deletes it through its virtual destructor.
template <class T> class CQCAutoPtr {
public:
    CQCAutoPtr() = default;
    explicit CQCAutoPtr(T* p) : m_p(p) {}
    CQCAutoPtr(const CQCAutoPtr&) = delete;
    CQCAutoPtr& operator=(const CQCAutoPtr&) = delete;
    CQCAutoPtr(CQCAutoPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    CQCAutoPtr& operator=(CQCAutoPtr&& other) noexcept {
        if (this != &other) {
            reset();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }
    ~CQCAutoPtr() { reset(); }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    void reset() {
        T* p = m_p;
        m_p = nullptr;
        delete p;
    }
    void reset(T* p) {
        if (p == m_p) return;
        reset();
        m_p = p;
    }
    // Gives up ownership without deleting.
    T* release() noexcept {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};
