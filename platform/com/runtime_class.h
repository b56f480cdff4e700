// The framework's root object with run-time class information: CObject, CRuntimeClass, RUNTIME_CLASS,
// DECLARE_DYNAMIC / DECLARE_DYNCREATE and their IMPLEMENT_ forms (IsKindOf, dynamic creation).
#pragma once

#include "platform/base/win_types.h"

class CObject;

// One static descriptor stands for each class, and its address is the class's identity. Bases are
// linked by getter functions rather than pointers, so a descriptor can be built on first use
// without depending on the order in which source files initialise.
struct CRuntimeClass {
    const char* m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();             // null: not dynamically creatable
    const CRuntimeClass* (*m_pfnGetBaseClass)(); // null for CObject

    // A new object of the class, or null when the class cannot be created dynamically.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

class CObject {
public:
    CObject() = default;
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // A derived class without DECLARE_DYNAMIC inherits its base's override, so its objects report
    // the base class and IsKindOf cannot tell them apart.
    virtual const CRuntimeClass* GetRuntimeClass() const { return GetThisClass(); }
    static const CRuntimeClass* GetThisClass();
    // Whether the object's class is pClass or derives from it.
    BOOL IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }
};

#define RUNTIME_CLASS(class_name) (class_name::GetThisClass())

// The expansion starts with a public label, so members written after it are public until the next
// access specifier. The class needs a matching IMPLEMENT_DYNAMIC in one source file.
#define DECLARE_DYNAMIC(class_name)                                                                          \
public:                                                                                                      \
    static const CRuntimeClass* GetThisClass();                                                              \
    const CRuntimeClass* GetRuntimeClass() const override {                                                  \
        return GetThisClass();                                                                               \
    }

#define DECLARE_DYNCREATE(class_name)                                                                        \
    DECLARE_DYNAMIC(class_name)                                                                              \
    static CObject* CreateObject();

// The create function is null here, so CRuntimeClass::CreateObject returns null for such a class.
// The base must offer GetThisClass, and naming a class other than the direct base makes IsKindOf
// skip the ones between.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                       \
    const CRuntimeClass* class_name::GetThisClass() {                                                        \
        static const CRuntimeClass rc{#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF, nullptr,    \
                                      &base_class_name::GetThisClass};                                       \
        return &rc;                                                                                          \
    }

// The class needs a default constructor and must derive from CObject. Use this with
// DECLARE_DYNCREATE, and not together with IMPLEMENT_DYNAMIC, because both define GetThisClass.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                                     \
    CObject* class_name::CreateObject() {                                                                    \
        return new class_name;                                                                               \
    }                                                                                                        \
    const CRuntimeClass* class_name::GetThisClass() {                                                        \
        static const CRuntimeClass rc{#class_name, static_cast<int>(sizeof(class_name)), 0xFFFF,             \
                                      &class_name::CreateObject, &base_class_name::GetThisClass};            \
        return &rc;                                                                                          \
    }
