// Firing the item's events: the argument vectors of the two event interfaces (in their wire order) and
// the firing loop over a connection point's sinks.
//
// The loop reads the number of sinks once; for each index it takes that sink (none when the list has
// become shorter) with a reference, through a function that holds the item's object lock only for
// that, and calls its Invoke with the lock left, so that a sink may advise, unadvise or call back into
// the item from within its event. A failing sink does not stop the firing; the result is the last
// failure, or S_OK.
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch.h"
#include "platform/com/safearray.h"
#include "server/contract/dastrell_contract.h"

#include <functional>

namespace dastrell {

// Takes the sink at an index with a reference, or null; also answers the number of sinks (index -1).
struct SinkAccess {
    std::function<int()> count;
    std::function<IDispatch*(int index)> take;
};

// The four firings. The identifier belongs to the caller (it is copied where needed); the arrays too.
HRESULT fireOnNewData(const SinkAccess& sinks, SAFEARRAY* packed, const CString& connectionId);
HRESULT fireOnDBFail(const SinkAccess& sinks, HRESULT failure, const CString& connectionId);
HRESULT fireOnNewDataEx(const SinkAccess& sinks, SAFEARRAY* values, SAFEARRAY* times, SAFEARRAY* qualities,
                        SAFEARRAY* sequences, const CString& connectionId);
HRESULT fireOnDBFailEx(const SinkAccess& sinks, HRESULT failure, const CString& connectionId);

// The sinks of one connection point of a live object T (its object lock guards the list).
template <class T, class Point> SinkAccess sinksOf(T* object, Point* point) {
    return SinkAccess{[object, point]() {
                          typename T::ObjectLock lock(object);
                          return point->m_vec.GetSize();
                      },
                      [object, point](int i) -> IDispatch* {
                          typename T::ObjectLock lock(object);
                          IUnknown* p = point->m_vec.GetAt(i);
                          if (p) p->AddRef();
                          return static_cast<IDispatch*>(p);
                      }};
}

} // namespace dastrell

// The connection-point proxies of the item, one per event interface.
template <class T>
class CProxy_IVodidItemEvents : public IConnectionPointImpl<T, &DIID__IVodidItemEvents, CComDynamicUnkArray> {
public:
    HRESULT Fire_OnNewData(SAFEARRAY* packed, const CString& connectionId) {
        return dastrell::fireOnNewData(dastrell::sinksOf(static_cast<T*>(this), this), packed, connectionId);
    }
    HRESULT Fire_OnDBFail(HRESULT failure, const CString& connectionId) {
        return dastrell::fireOnDBFail(dastrell::sinksOf(static_cast<T*>(this), this), failure, connectionId);
    }
};

template <class T>
class CProxy_IVodidItemEventsEx
    : public IConnectionPointImpl<T, &DIID__IVodidItemEventsEx, CComDynamicUnkArray> {
public:
    HRESULT Fire_OnNewDataEx(SAFEARRAY* values, SAFEARRAY* times, SAFEARRAY* qualities, SAFEARRAY* sequences,
                             const CString& connectionId) {
        return dastrell::fireOnNewDataEx(dastrell::sinksOf(static_cast<T*>(this), this), values, times,
                                         qualities, sequences, connectionId);
    }
    HRESULT Fire_OnDBFailEx(HRESULT failure, const CString& connectionId) {
        return dastrell::fireOnDBFailEx(dastrell::sinksOf(static_cast<T*>(this), this), failure,
                                        connectionId);
    }
};
