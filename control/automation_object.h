// The one-object-one-count core of every automation wrapper: the engine object and its automation face
// are one object with one reference count.
//
//   class CSeries : public CAutomationWrapper<CQCSeries>, public CQCModifiable {
//       DECLARE_DYNCREATE(CSeries)
//       DECLARE_DISPATCH_MAP()
//       DECLARE_INTERFACE_MAP()
//       ...
//   };
//   BEGIN_INTERFACE_MAP(CSeries, CAutomationObject)
//       INTERFACE_PART(CSeries, IID_ITRENDPen, Dispatch)
//   END_INTERFACE_MAP()
//
// The command target comes first, so an object pointer, its command-target pointer and its IDispatch
// name the same object. The engine's addRef and release act on the command target's count, which starts
// at 0 like an engine object's; whichever holder, engine or script, lets go last deletes the object. The
// engine may delete through any of its base pointers: every engine base has a virtual destructor, which
// runs the wrapper's. Every wrapper locks the module for its life, so that the module does not unload
// while one lives.
#pragma once

#include "platform/com/cmd_target.h"
#include "platform/com/ole_object_factory.h"

// Command target with automation on and the module locked from construction to destruction. Its count
// starts at 0 (a wrapper of an engine object, adopted by the engine's first reference) or, for the
// plain wrappers that have no engine base, at 1 (the creator's reference).
class CAutomationObject : public CCmdTarget {
    DECLARE_DYNAMIC(CAutomationObject)

public:
    ~CAutomationObject() override;
    CAutomationObject(const CAutomationObject&) = delete;
    CAutomationObject& operator=(const CAutomationObject&) = delete;

    // The automation count (the engine's own counter of a wrapper stays 0 and means nothing).
    LONG GetAutomationRefCount() const { return m_dwRef.load(); }

protected:
    explicit CAutomationObject(LONG initialCount = 0);
};

// The wrapper of an engine class: CAutomationObject first, then the engine class. The engine's addRef and
// release add and drop a reference on the object's IDispatch; getRefCount keeps the engine counter.
template <class Engine> class CAutomationWrapper : public CAutomationObject, public Engine {
public:
    template <class... Args>
    explicit CAutomationWrapper(Args&&... args) : Engine(std::forward<Args>(args)...) {}

    LONG addRef() override { return static_cast<LONG>(GetIDispatch(FALSE)->AddRef()); }
    void release() override { GetIDispatch(FALSE)->Release(); }
};

// The lock count of the module the wrappers live in (the count its DllCanUnloadNow answers from).
LONG QCModuleLockCount();

// The wrapper behind an engine pointer; null for an engine object that is no such wrapper.
template <class Wrapper, class Engine> Wrapper* QCWrapperFromEngine(Engine* engine) {
    return dynamic_cast<Wrapper*>(engine);
}

// The IDispatch of the wrapper that an engine part is, with a reference for the caller (a property that
// hands a chart part to a script); null for no part. A part that is no wrapper raises an automation error.
LPDISPATCH QCDispatchOfPart(CCmdTarget* wrapper, bool partExists);
template <class Engine> LPDISPATCH QCDispatchOf(Engine* part) {
    return QCDispatchOfPart(dynamic_cast<CCmdTarget*>(part), part != nullptr);
}

// The object behind an IDispatch that a script passes back: only this framework's own dispatch parts of
// objects of the expected class are recognised; a foreign object or one of another class gives null.
template <class Wrapper> Wrapper* QCWrapperFromIDispatch(LPDISPATCH dispatch) {
    CCmdTarget* target = dispatch ? CCmdTarget::FromIDispatch(dispatch) : nullptr;
    return target && target->IsKindOf(RUNTIME_CLASS(Wrapper)) ? static_cast<Wrapper*>(target) : nullptr;
}

// The class factory every wrapper registers with: the ProgID as class, short and long type name of an
// in-process automation object (the framework's default registration), one object per creation request.
// Creating the object runs OnCreated, where a class finishes an object that its creator would otherwise
// set up (the pen's initialize).
class CAutomationObjectFactory : public COleObjectFactory {
public:
    CAutomationObjectFactory(REFCLSID clsid, const CRuntimeClass* runtimeClass, LPCTSTR progId)
        : COleObjectFactory(clsid, runtimeClass, FALSE, progId) {}
    CCmdTarget* OnCreateObject() override;

protected:
    virtual void OnCreated(CCmdTarget* /*object*/) {}
};
