// The pen's side of the data-source connection: attaching to a trend item and detaching from it, the
// item's two event sinks, turning deliveries into data points, history ranges, the start of real-time
// delivery and database failures.
#include "control/data_point.h"
#include "control/trend_ctrl.h"
#include "engine/core/data.h"
#include "engine/core/debug_trace.h"
#include "engine/core/subgroups.h"
#include "platform/com/com_variant.h"
#include "platform/com/connection_point.h"
#include "platform/ui/cursor.h"
#include "trend/cluster_manager_client.h"
#include "trend/com_helper.h"
#include "trend/qual_set.h"
#include "trend/series.h"
#include "trend/trend_graph.h"
#include "trend/trend_server.h"
#include "trend/trend_subgroup_links.h"
#include "trend/vodid_sample_arrays.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <thread>

namespace {

using pen_links::LoadModuleString;

// Keeps the low 32 bits of the pointer, the size the trace's 0x%X placeholder reads. In a 64-bit
// process the printed value can therefore be shorter than the real address.
unsigned traceAddress(const void* p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

// The printed number is a hash of the thread id cut to unsigned. It serves to tell trace lines of
// different threads apart and need not match the id a debugger shows.
unsigned traceThread() {
    return static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

// Advise errors of a connection point that lacks the interface (CONNECT_E_FIRST to CONNECT_E_LAST).
bool isConnectionPointError(HRESULT hr) {
    // Failure codes are negative as HRESULT, so the range test is done on the unsigned pattern.
    // 0x80040200 passes, while an RPC or access error falls outside.
    const auto code = static_cast<uint32_t>(hr);
    return code >= 0x80040200u && code <= 0x8004021Fu;
}

// The format text comes from the string table, so the compiler cannot check it. The number and
// types of the arguments must fit the placeholders of the string with that id.
CString formatted(UINT id, auto... args) {
    CString text;
    text.Format(static_cast<LPCTSTR>(LoadModuleString(id)), args...);
    return text;
}

// The bounds, positions and deadbands the item is given: a VT_I4 key, a VT_UI8 deadband, and a VT_R8
// carrying a FILETIME's bit pattern.
CComVariant int4(LONG value) {
    return CComVariant(static_cast<int>(value));
}
CComVariant unsigned8(uint64_t value) {
    return CComVariant(static_cast<ULONGLONG>(value));
}
// The double is just a 64-bit container. Its numeric value means nothing, so it must not be
// rounded, converted or computed with on the way to the item.
CComVariant fileTimeBits(double bits) {
    return CComVariant(bits);
}

// The array a VARIANT carries (by value or by reference); null for anything else.
SAFEARRAY* arrayOf(const VARIANT& v) {
    // The array stays the property of the VARIANT; callers read it and must not destroy it. By
    // reference there is one more level of pointer, and that pointer may itself be null.
    if (!(v.vt & VT_ARRAY)) return nullptr;
    if (v.vt & VT_BYREF) return v.pparray ? *v.pparray : nullptr;
    return v.parray;
}

// The text a VARIANT carries when it is a BSTR (null otherwise, and for a null BSTR).
const OLECHAR* textOf(const VARIANT& v) {
    // The pointer is borrowed from the VARIANT and is valid no longer than the event's arguments
    // are.
    if (v.vt == VT_BSTR) return v.bstrVal;
    if (v.vt == (VT_BSTR | VT_BYREF)) return v.pbstrVal ? *v.pbstrVal : nullptr;
    return nullptr;
}

// Null entries are skipped, so a caller can start its out pointers at null and pass them all here,
// whether or not the server call filled them.
void destroyArrays(std::initializer_list<SAFEARRAY*> arrays) {
    for (SAFEARRAY* a : arrays)
        if (a) SafeArrayDestroy(a);
}

// How far the server's clock is from the client's, for the trace: "%H:%M:%S".
CString clockDifference(int64_t seconds) {
    // Expects a count that is not negative; the caller negates it when the server is behind. 3725
    // gives 01:02:05. Hours are not wrapped at a day, so 90000 gives 25:00:00.
    CString text;
    text.Format(u"%02d:%02d:%02d", static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
    return text;
}

} // namespace

CQCTRENDGraph* CSeries::GetTrendGraph() const {
    return dynamic_cast<CQCTRENDGraph*>(getGraph());
}

void CSeries::NoteDataArrived() {
    m_lastDataTime = CQCDateTime::now();
    CTRENDCtrl::NoteDataArrived();
}

// An unadvise finds its connection point by interface id, so it must name the interface the advise
// succeeded with. The event version set in AttachToDataSource remembers which one that was.
const IID& CSeries::AdvisedEventIID() const {
    return m_eventVersion > 1 ? DIID__IVodidItemEventsEx : DIID__IVodidItemEvents;
}

// ---- attaching and detaching ----

BOOL CSeries::AttachToDataSource() {
    // The modified flag is the request to attach. It is cleared at the very end, so each failing
    // exit below leaves it set and the next call tries again.
    if (!isModified()) return TRUE;
    CQCTRENDGraph* graph = GetTrendGraph();
    if (!graph) return FALSE;
    CTRENDServer& link = graph->getVodidServer();

    // The definition must still describe the name and id the pen now has. The null tests come
    // first because a zeroed record has neither string, and such a record also counts as changed.
    if (!m_dsDef.AliasName || !m_dsDef.UniqueId || CString(m_dsDef.AliasName) != m_dataSourceName ||
        CString(m_dsDef.UniqueId) != m_dataSourceId)
        m_definitionChanged = true;
    // With a graph present this leaves m_pLogItem empty whatever it returns, so the block below
    // fetches an item for the new definition. Otherwise the pen would go on receiving the old
    // source's samples.
    if (m_definitionChanged) DetachFromDataSourceEx(false);

    if (!m_pLogItem) {
        SetStatusWithCode(LoadModuleString(34125), 0);
        const CString id = m_dataSourceId;
        if (!link.attachPenToDataSource(m_pLogItem, id, *this)) {
            // The link's result explains the failure. A failing code also becomes the pen's last result,
            // so that the next drawing does not report the pen, which holds no item, as "OK".
            CString text;
            text.Format(u"%s: 0x%X", static_cast<LPCTSTR>(LoadModuleString(34126)),
                        static_cast<unsigned>(link.getLastResult()));
            if (FAILED(link.getLastResult()))
                SetStatusWithCode(text, link.getLastResult());
            else
                SetStatus(text);
            QCDebugTrace(u"Could not attach pen '%s' to datasource '%s'; hr = %ld\n", getName(false),
                         m_dataSourceName, static_cast<int>(link.getLastResult()));
            return FALSE;
        }
        // Cleared as soon as the link has accepted the definition, before the advise. If the
        // advise then fails, the item is kept, and a repeated attach with the same definition goes
        // straight to the subscription.
        m_definitionChanged = false;
    }

    // A link that attaches without making an item (design mode) leaves nothing to subscribe to.
    if (m_pLogItem && m_adviseCookie == 0) {
        IUnknown* self = nullptr;
        InternalQueryInterface(&IID_IUnknown, reinterpret_cast<void**>(&self));
        // The newer event interface is tried first. The older one gets its turn just when the
        // error says that the connection point is missing; after another failure, such as a broken
        // call to the server, a second advise is not attempted.
        HRESULT hr = AtlAdvise(m_pLogItem, self, DIID__IVodidItemEventsEx, &m_adviseCookie);
        if (SUCCEEDED(hr)) {
            // Besides choosing the interface for the unadvise, this version decides how history is
            // fetched: 1 uses the packed GetRange, other values use the four-array calls.
            m_eventVersion = 2;
        } else if (isConnectionPointError(hr)) {
            QCDebugTrace(u"Vodid server does not support new interface (pen %s) - trying old version...\n",
                         getName(false));
            hr = AtlAdvise(m_pLogItem, self, DIID__IVodidItemEvents, &m_adviseCookie);
            if (SUCCEEDED(hr)) m_eventVersion = 1;
        }
        // Balances the reference InternalQueryInterface handed out. A successful advise holds a
        // reference of its own, so this is right on both the success and the failure path.
        if (self) self->Release();
        if (FAILED(hr)) {
            SetStatus(LoadModuleString(34127));
            // Zero stands for "not subscribed": the next attach advises again, and a detach does
            // not try to undo an advise that never took place.
            m_adviseCookie = 0;
            QCDebugTrace(u"AtlAdvise Failed for pen: %s with hr = %ld\n", getName(false),
                         static_cast<int>(hr));
            return FALSE;
        }
        SetStatusWithCode(LoadModuleString(34128), 0);
        // Emptied first because the query writes straight into the raw pointer and would otherwise
        // leak a held reference. The HRESULT is not needed: a null pointer afterwards means the
        // server cannot reduce data, and the range and real-time requests test just that.
        m_pDataReduction.Release();
        m_pLogItem->QueryInterface(IID_IVodidDataReduction, reinterpret_cast<void**>(&m_pDataReduction.p));
        QCDebugTrace(m_pDataReduction ? u"VodidServer supports the IVodidDataReduction interface\n"
                                      : u"VodidServer does not support the IVodidDataReduction interface\n");
    }
    clearModified();
    return TRUE;
}

BOOL CSeries::DetachFromDataSource() {
    return DetachFromDataSourceEx(false);
}

BOOL CSeries::DetachFromDataSourceEx(bool keep) {
    if (!m_pLogItem) return TRUE;
    CQCTRENDGraph* graph = GetTrendGraph();
    if (!graph) return FALSE;
    // The link's state decides whether the item may be called at all, since a call into a failed
    // server could block the control's thread.
    const LONG failType = graph->getVodidServer().getFailType();
    QCDebugTrace(u"CSeries::DetachFromDataSourceEx(%d), server failtype=%d, this=0x%X, thd=0x%X\n",
                 keep ? 1 : 0, static_cast<int>(failType), traceAddress(this), traceThread());
    HRESULT hr = S_OK;
    // Relies on the order of the enumeration: states below FailFailed take the path that still
    // talks to the item. A new state must be placed with that in mind.
    if (failType < CTRENDServer::FailFailed) {
        SetStatus(LoadModuleString(34130));
        QCDebugTrace(u"Vodid - DetachFromDataSourceEx::put_UpdateRate(INFINITE)...\n");
        m_pLogItem->put_UpdateRate(-1);
        QCDebugTrace(u"Vodid - DetachFromDataSourceEx::Stop()...\n");
        hr = m_pLogItem->Stop();
        // Item, cookie and reduction face stay as they are, so a later StartRealtime can use them
        // at once. The method's answer is then the result of Stop.
        if (keep) {
            SetStatus(LoadModuleString(34132));
        } else {
            QCDebugTrace(u"Vodid - DetachFromDataSourceEx::AtlUnadvise()...\n");
            // A cookie of 0 means the advise never succeeded: there is nothing to undo.
            if (m_adviseCookie != 0) hr = AtlUnadvise(m_pLogItem, AdvisedEventIID(), m_adviseCookie);
            m_adviseCookie = 0;
            QCDebugTrace(u"Vodid - DetachFromDataSourceEx::Release()...\n");
            // The reduction face is the item itself: holding it would keep the server's item alive.
            m_pDataReduction.Release();
            // The item goes last because the unadvise above needs it. From here on HoldsItem is
            // false and late events are dropped.
            m_pLogItem.Release();
            SetStatus(LoadModuleString(34131));
        }
    } else {
        // No call is made to the item on this path. With keep set the pen still holds it, and the
        // method answers TRUE.
        SetStatus(LoadModuleString(34129));
        if (!keep) {
            QCDebugTrace(u"DetachFromDataSourceEx - Detaching from m_pLogItem...\n");
            m_pDataReduction.Release();
            CComPtr<IUnknown> item;
            // Moves the pen's single reference without an AddRef or Release, so the pen's own
            // thread does not make a closing call to the failed server. m_pLogItem is empty from
            // this point, which also makes HoldsItem refuse events.
            item.Attach(m_pLogItem.Detach());
            QCDebugTrace(u"DetachFromDataSourceEx - Launching clean-up thread...\n");
            // The failed server may never answer: the control's thread does not wait for the thread.
            hr = CComHelper::UnadviseOnThread(std::move(item), m_adviseCookie, AdvisedEventIID(), 0);
            m_adviseCookie = 0;
        }
    }
    return SUCCEEDED(hr) ? TRUE : FALSE;
}

// ---- events ----

// An event the server sent before the pen let its item go can arrive afterwards (it waited in the pen's
// apartment while the pen detached): without an item every event is stale.
bool CSeries::HoldsItem() const {
    if (m_pLogItem) return true;
    QCTrace(u"CSeries::Ignoring an event that arrived after the pen let its item go.\n");
    return false;
}

bool CSeries::IsActiveServer(const OLECHAR* guid) {
    CQCTRENDGraph* graph = GetTrendGraph();
    if (!graph) return false;
    const CTRENDServer& link = graph->getVodidServer();
    // While the link is down or failing over, no server is the active one: its events are stale.
    if (!link.isConnected() || link.getFailType() != CTRENDServer::FailNone) return false;
    // An event without an identifier cannot be matched to a server, so the link state checked
    // above is the whole test.
    if (!guid) return true;
    // A link that has no identifier yet matches no named server. The comparison is exact,
    // including upper and lower case.
    const BSTR active = link.getServerGUID();
    return active && std::u16string_view(guid) == std::u16string_view(active);
}

// The sink offers no type information. A source reaches it through Invoke with the event
// interface's fixed dispatch ids, so these three methods have nothing to supply.
HRESULT CSeries::XVodidItemEvents::GetTypeInfoCount(UINT* /*pctinfo*/) {
    return E_NOTIMPL;
}
HRESULT CSeries::XVodidItemEvents::GetTypeInfo(UINT, LCID, ITypeInfo** /*ppTInfo*/) {
    return E_NOTIMPL;
}
HRESULT CSeries::XVodidItemEvents::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT CSeries::XVodidItemEvents::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                          EXCEPINFO*, UINT*) {
    // The sink is an object nested in the pen. The macro derives pThis, the enclosing CSeries,
    // from the sink's own address, and the code below reaches the pen through it.
    METHOD_PROLOGUE(CSeries, VodidItemEvents)
    if (!params || (params->cArgs && !params->rgvarg)) return S_OK;
    if (!pThis->HoldsItem()) return S_OK;
    const UINT n = params->cArgs;
    // Declaration order: rgvarg[0] is the payload, rgvarg[1] the connection identifier.
    const OLECHAR* guid = n == 2 ? textOf(params->rgvarg[1]) : nullptr;
    if (id == DISPID_OnNewData) {
        if (!pThis->IsActiveServer(guid)) return S_OK;
        // Noted before the payload is looked at, so an event of the active server counts as a sign
        // of life even when its argument is not an array.
        pThis->NoteDataArrived();
        if ((n == 1 || n == 2) && (params->rgvarg[0].vt & VT_ARRAY)) OnNewData(arrayOf(params->rgvarg[0]));
    } else if (id == DISPID_OnDBFail) {
        if (!pThis->IsActiveServer(guid)) return S_OK;
        if ((n == 1 || n == 2) && params->rgvarg[0].vt == VT_I4) {
            QCDebugTrace(u"CSeries::Received DB Fail event, hr=0x%08X\n",
                         static_cast<unsigned>(params->rgvarg[0].lVal));
            pThis->NoteDataArrived();
            pThis->OnDBFailure(params->rgvarg[0].lVal);
        }
    }
    return S_OK;
}

// Deliveries by event are appended to the held points; the replacing form is used by the history
// requests.
HRESULT CSeries::XVodidItemEvents::OnNewData(SAFEARRAY* packed) {
    METHOD_PROLOGUE(CSeries, VodidItemEvents)
    pThis->FillFromPacked(packed, true);
    return S_OK;
}

HRESULT CSeries::XVodidItemEventsEx::GetTypeInfoCount(UINT* /*pctinfo*/) {
    return E_NOTIMPL;
}
HRESULT CSeries::XVodidItemEventsEx::GetTypeInfo(UINT, LCID, ITypeInfo** /*ppTInfo*/) {
    return E_NOTIMPL;
}
HRESULT CSeries::XVodidItemEventsEx::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT CSeries::XVodidItemEventsEx::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*,
                                            EXCEPINFO*, UINT*) {
    METHOD_PROLOGUE(CSeries, VodidItemEventsEx)
    if (!params || (params->cArgs && !params->rgvarg)) return S_OK;
    if (!pThis->HoldsItem()) return S_OK;
    const VARIANT* a = params->rgvarg;
    if (id == DISPID_OnNewDataEx) {
        // Reversed order: values, times, qualities, sequences in rgvarg[5] to rgvarg[2], then the
        // connection identifier and the server's UTC time.
        if (params->cArgs != 6 || !(a[5].vt & VT_ARRAY) || !(a[4].vt & VT_ARRAY) || !(a[3].vt & VT_ARRAY) ||
            !(a[2].vt & VT_ARRAY) || a[1].vt != VT_BSTR || a[0].vt != VT_DATE) {
            QCTrace(u"CSeries::Ignoring received VodidItemEventsEx msg with incorrect arguments.\n");
            return S_OK;
        }
        // A null BSTR is treated as a missing identifier, so the link state alone then decides.
        if (!pThis->IsActiveServer(a[1].bstrVal)) {
            QCTrace(u"CSeries::Ignoring data from inactive server.\n");
            return S_OK;
        }
        // OLE dates count days, so the difference times 86400 is seconds. A server date 10 seconds
        // ahead gives 10, above the tolerance of 5, and is traced as 00:00:10. The difference is
        // only reported; the samples are accepted with their own times.
        const double ahead = std::round((a[0].date - CQCDateTime::now().toOleDate()) * 86400.0);
        if (ahead > 5)
            QCTrace(u"Warning - Server clock is ahead of client by %s\n",
                    clockDifference(static_cast<int64_t>(ahead)));
        else if (ahead < -5)
            QCTrace(u"Warning - Server clock is behind client by %s\n",
                    clockDifference(static_cast<int64_t>(-ahead)));
        // Reached after the argument and server checks, so a malformed or stale delivery does not
        // refresh the last-data time.
        pThis->NoteDataArrived();
        OnNewDataEx(arrayOf(a[5]), arrayOf(a[4]), arrayOf(a[3]), arrayOf(a[2]));
    } else if (id == DISPID_OnDBFailEx && params->cArgs == 2) {
        // The arguments are in reversed order here too: a[0] is the connection identifier and a[1]
        // the failure code.
        if (a[0].vt == VT_BSTR && !pThis->IsActiveServer(a[0].bstrVal)) {
            QCTrace(u"CSeries::Ignoring DB Fail event from inactive server.\n");
            return S_OK;
        }
        // Without a connection identifier the link's state still decides.
        if (a[0].vt != VT_BSTR && !pThis->IsActiveServer(nullptr)) return S_OK;
        if (a[1].vt == VT_I4) {
            QCDebugTrace(u"CSeries::Received DB Fail event, hr=0x%08X\n", static_cast<unsigned>(a[1].lVal));
            pThis->NoteDataArrived();
            pThis->OnDBFailure(a[1].lVal);
        }
    }
    return S_OK;
}

HRESULT CSeries::XVodidItemEventsEx::OnNewDataEx(SAFEARRAY* values, SAFEARRAY* times, SAFEARRAY* qualities,
                                                 SAFEARRAY* sequences) {
    METHOD_PROLOGUE(CSeries, VodidItemEventsEx)
    pThis->FillFromSampleArrays(values, times, qualities, sequences, true);
    return S_OK;
}

// ---- filling ----

void CSeries::FillFromPacked(SAFEARRAY* packed, bool append) {
    if (!packed) return;
    CVodidSampleArrays arrays;
    // A packed array of another shape, or with parts that are not arrays, delivers nothing.
    if (!arrays.readPacked(packed)) return;
    // Reset once the packed array has been read, so an unreadable delivery leaves an earlier
    // failure on display.
    m_lastResult = 0;
    FillFromArrays(&arrays, append);
}

void CSeries::FillFromSampleArrays(SAFEARRAY* values, SAFEARRAY* times, SAFEARRAY* qualities,
                                   SAFEARRAY* sequences, bool append) {
    // The arrays stay the caller's: the history requests destroy them after the fill, and those of
    // an event belong to its sender. Nothing here may keep a pointer to them.
    if (!values || !times || !qualities || !sequences) return;
    m_lastResult = 0;
    CVodidSampleArrays arrays;
    if (!arrays.copyArrays(values, times, qualities, sequences)) return;
    FillFromArrays(&arrays, append);
}

void CSeries::FillFromArrays(CVodidSampleArrays* arrays, bool append) {
    if (!arrays) return;
    // Arrays of different lengths or element types cannot be paired up sample by sample.
    if (!arrays->isConsistent()) {
        QCDebugTrace(u"CSeries::FillFromArrays - dropped a delivery with mismatched arrays (pen %s)\n",
                     getName(false));
        return;
    }
    CQCData* data = getData();
    if (!data) return;
    // Done before the count is examined, so a history range without rows leaves the pen empty
    // instead of showing the previous window. An empty real-time delivery, in contrast, keeps the
    // held points.
    if (!append) {
        data->removeAll();
        if (getSubgroups()) getSubgroups()->removeAll();
    }
    const int count = arrays->getCount();
    if (count <= 0) {
        SetStatus(LoadModuleString(34136));
        return;
    }

    // May be null, for example with quality sets switched off; the points then get the plain good
    // or bad attribute below.
    CQualSet* set = GetQualSet();
    // A cache of one entry: the last quality code and what the set answered for it. Samples tend
    // to repeat their quality, so codes 7, 7, 7, 3, 3 cost two look-ups instead of five.
    bool cached = false;
    LONG cachedCode = 0, cachedStyle = 0, cachedColor = -1;

    // The arrays are walked from the last index down, so element 0 is the last sample handled, and
    // its sequence becomes the pen's start id.
    setStartID([&] {
        LONG first = 0;
        arrays->getSequence(0, &first);
        return static_cast<int>(first);
    }());
    // Real-time mode is off while the points go in and is put back in the last statement. An early
    // return added in between would leave the pen marked as not running, and StartRealtime would
    // then not stop the item.
    const bool realtime = getRealtime();
    setRealtime(false);

    const int held = data->getCount();
    data->reserve(held + count);
    // The figure counts delivered rows, before nulls are known. With 100 points held and 20 rows
    // arriving, 3 of them null, it is 120, the null count is appended later, and 117 points are
    // held.
    CString status = formatted(34123, held + count);
    int nulls = 0;

    for (int i = count - 1; i >= 0; --i) {
        CQCRefPtr<CDataPoint> point(new CDataPoint());
        CComVariant value;
        arrays->getValue(i, &value);
        double time = 0;
        LONG sequence = 0, quality = 0;
        arrays->getTime(i, &time);
        arrays->getSequence(i, &sequence);
        arrays->getQuality(i, &quality);

        bool isNull = value.vt == VT_EMPTY || value.vt == VT_NULL;
        double number = 0;
        // Conversion to a double lets different column types through, and text too when it reads
        // as a number: "42" becomes 42, while "abc" ends up as a null.
        if (!isNull) {
            // A value that is no number (text the server passed through as the column held it) counts
            // as a null.
            CComVariant converted;
            if (FAILED(VariantChangeType(&converted, &value, 0, VT_R8)))
                isNull = true;
            else
                number = converted.dblVal;
        }
        if (isNull) {
            // A reduced delivery ends with a trailer row: no value, the trailer quality, an
            // all-zero time, and in the sequence the number of source points. With 201 rows and a
            // sequence of 5000, 200 points stand for 5000. The time is compared by its bits
            // because the double is a FILETIME pattern, not a number.
            uint64_t bits = 0;
            std::memcpy(&bits, &time, sizeof bits);
            if (i == count - 1 && quality == kTrailerQuality && bits == 0) {
                data->setSourcePointCount(data->getSourcePointCount() + sequence);
                QCDebugTrace(u"Got reduced dataset: %d of %d points\n", count - 1,
                             static_cast<int>(sequence));
            } else {
                ++nulls;
            }
            continue;
        }

        // NaN, infinities and magnitudes above 1e308 would upset scaling arithmetic. Such a sample
        // keeps its time, key and quality but gets the value 0.0 and attribute 1, so 1.2e308 is
        // stored as a flagged 0.
        const bool bad = std::isnan(number) || number > 1e308 || number < -1e308;
        point->setValue(bad ? 0.0 : number);
        point->setDate(CQCDateTime::fromFileTime(time));
        point->setIdentifier(sequence);
        point->setCode(quality);
        // Without a quality set to consult, one code counts as good. With a good value of 0,
        // quality 0 gives attribute 0 and quality 8 gives 1. An unusable number takes this branch
        // even when a set exists, so it is flagged whatever its quality.
        if (!m_useQualSets || !set || bad) {
            point->setAttributes(quality != m_goodQualValue || bad ? 1 : 0);
        } else {
            // This attribute goes together with the line style and colour taken from the quality
            // set just below.
            point->setAttributes(4);
            if (!cached || cachedCode != quality) {
                cachedStyle = set->Lookup(static_cast<DWORD>(quality), 0, nullptr, &cachedColor);
                cachedCode = quality;
                cached = true;
            }
            point->SetQualityLineStyle(cachedStyle);
            point->SetQualityColor(static_cast<COLORREF>(cachedColor));
        }
        data->addPoint(point.get(), i == 0);
    }

    // The reduction note takes precedence over the null count. With 200 points held for 5000
    // source points, the 5000 is added to the status and nulls go unmentioned.
    if (data->getSourcePointCount() > 0 && data->getSourcePointCount() != data->getCount())
        status += formatted(34153, data->getSourcePointCount());
    else if (nulls > 0) {
        CString text;
        text.Format(u" (%d NULLs)", nulls);
        status += text;
    }
    SetStatusWithCode(status, 0);
    setRealtime(realtime);
}

// ---- history and real-time requests ----

bool CSeries::calcXDeadband() {
    CQCTRENDGraph* graph = GetTrendGraph();
    // An event chart's buckets would be key spans, which the server's time buckets are not.
    if (!graph || !m_pDataReduction || !graph->getDataReduction() || !graph->getTimeBased()) {
        m_xDeadband = 0;
        QCTrace(u"CSeries(0x%X)::calcXDeadband(): Data reduction not in effect.\n", traceAddress(this));
        return false;
    }
    const CQCDuration& d = getDuration();
    // The value is scaled by 10000 below, which turns milliseconds into FILETIME ticks of 100 ns.
    // A duration given in samples enters with its bare count.
    const uint64_t v = d.getUnit() == QCDurationSamples ? static_cast<uint64_t>(d.getCount())
                                                        : static_cast<uint64_t>(d.countIn(0));
    // A plot rectangle without width falls back to the control's client width, and that to 800, so
    // the division below has a positive divisor.
    int w = graph->getPlotRect().Width();
    if (w <= 0) {
        if (CTRENDCtrl* control = graph->getControl(); control && control->GetSafeHwnd()) {
            CRect client;
            control->GetClientRect(&client);
            w = client.Width();
        }
    }
    if (w <= 0) w = 800;
    // One hour is 3,600,000 ms; across 800 pixels this gives 3,600,000 * 10000 * 2 / 800 =
    // 90,000,000 ticks, or 9 seconds, twice the 4.5 seconds of one pixel. Multiplying before
    // dividing keeps the precision, and 64 bits hold the product for spans of thousands of years.
    m_xDeadband = v * 10000u * 2u / static_cast<uint64_t>(w);
    QCTrace(u"CSeries(0x%X)::calcXDeadband(): Dur=%I64u, Width=%d, newXDB=%I64u\n", traceAddress(this), v, w,
            m_xDeadband);
    return true;
}

HRESULT CSeries::GetEventRange(LONG& first, LONG& last) {
    if (!m_pLogItem) return E_POINTER;
    CComVariant minimum(int4(first)), maximum(int4(last));
    HRESULT hr = m_pLogItem->GetMinMax(&minimum, &maximum);
    // The key column comes as the provider returns it: 32-bit integers are what positions are.
    if (SUCCEEDED(hr)) hr = minimum.ChangeType(VT_I4);
    // A key beyond 32 bits, such as 3,000,000,000, makes the conversion fail, and the method
    // reports that instead of a truncated position. On failure first and last keep the caller's
    // values.
    if (SUCCEEDED(hr)) hr = maximum.ChangeType(VT_I4);
    if (FAILED(hr)) {
        SetStatusWithCode(LoadModuleString(34134), hr);
        return hr;
    }
    first = minimum.lVal;
    last = maximum.lVal;
    SetStatusWithCode(LoadModuleString(34133), 0);
    return hr;
}

HRESULT CSeries::FetchAndFillTimeRange(VARIANT start, VARIANT end) {
    if (!m_pLogItem) return E_POINTER;
    CWaitCursor wait;
    // Computed anew for each fetch because the duration and the plot width may have changed since
    // the last one.
    calcXDeadband();
    CQCTRENDGraph* graph = GetTrendGraph();
    // The graph's leading-edge rule is reduced to 0 or 1 and applied to both ends of the range.
    const LONG rule = graph && graph->getLeadingEdgeRule() != 0 ? 1 : 0;
    HRESULT hr;
    if (m_eventVersion == 1) {
        SAFEARRAY* packed = nullptr;
        hr = m_pLogItem->GetRange(start, end, &packed, 1, rule, rule);
        if (SUCCEEDED(hr))
            FillFromPacked(packed, false);
        else
            SetStatusWithCode(LoadModuleString(34135), hr);
        // Out arrays belong to the caller, and the fill has finished with them. After a failed
        // call the pointer may still be null, which destroyArrays skips.
        destroyArrays({packed});
    } else {
        SAFEARRAY *values = nullptr, *times = nullptr, *qualities = nullptr, *sequences = nullptr;
        // When the item can reduce but reduction is not in effect, calcXDeadband has left the
        // deadband at 0, and that is what is sent here.
        if (m_pDataReduction)
            hr = m_pLogItem->GetRangeWithDeadband(start, end, unsigned8(m_xDeadband), &values, &times,
                                                  &qualities, &sequences, 1, rule, rule);
        else
            hr = m_pLogItem->GetRangeEx(start, end, &values, &times, &qualities, &sequences, 1, rule, rule);
        if (SUCCEEDED(hr))
            FillFromSampleArrays(values, times, qualities, sequences, false);
        else
            SetStatusWithCode(LoadModuleString(34135), hr);
        destroyArrays({values, times, qualities, sequences});
    }
    return hr;
}

HRESULT CSeries::FetchAndFillEventRange(LONG first, LONG last) {
    if (!m_pLogItem) return E_POINTER;
    CWaitCursor wait;
    HRESULT hr;
    if (m_eventVersion == 1) {
        SAFEARRAY* packed = nullptr;
        hr = m_pLogItem->GetRange(int4(first), int4(last), &packed, 0, 0, 0);
        if (SUCCEEDED(hr))
            FillFromPacked(packed, false);
        else
            SetStatusWithCode(LoadModuleString(34135), hr);
        destroyArrays({packed});
    } else {
        SAFEARRAY *values = nullptr, *times = nullptr, *qualities = nullptr, *sequences = nullptr;
        // Event ranges go without a deadband, since the server's buckets are spans of time and
        // these bounds are keys. The 0 after the arrays, where time ranges pass 1, goes with
        // bounds given as keys.
        hr =
            m_pLogItem->GetRangeEx(int4(first), int4(last), &values, &times, &qualities, &sequences, 0, 0, 0);
        if (SUCCEEDED(hr))
            FillFromSampleArrays(values, times, qualities, sequences, false);
        else
            SetStatusWithCode(LoadModuleString(34135), hr);
        destroyArrays({values, times, qualities, sequences});
    }
    return hr;
}

HRESULT CSeries::StartRealtime(LONG period, bool start) {
    if (!m_pLogItem) return E_POINTER;
    CQCTRENDGraph* graph = GetTrendGraph();
    if (!graph) return E_UNEXPECTED;
    CWaitCursor wait;
    // An item still delivering from an earlier start is stopped first: its deliveries in flight arrive
    // while this thread waits in that call, so they land before the points are emptied and never after
    // them, ahead of the new window's rows.
    if (getRealtime()) {
        setRealtime(false);
        m_pLogItem->Stop();
    }
    if (getData()) getData()->removeAll();
    const LONG rule = graph->getLeadingEdgeRule() != 0 ? 1 : 0;

    if (m_pDataReduction) {
        // 0 on an event chart: the item reduces nothing there.
        calcXDeadband();
        m_pDataReduction->SetXDeadband(unsigned8(m_xDeadband));
    }

    HRESULT hr = S_OK;
    if (graph->getTimeBased()) {
        // The window begins one duration plus the pen's delta before now. At 12:00, with a
        // duration of one hour and a delta of six minutes, delivery starts from 10:54.
        const CQCDateTime from = CQCDateTime::now() - m_deltaT - getDuration();
        hr = m_pLogItem->SetMin(fileTimeBits(from.toFileTime()), 1, rule);
        if (FAILED(hr)) {
            SetStatusWithCode(LoadModuleString(34137), hr);
            QCDebugTrace(u"SetMin to '%d'failed with hr = %ld\n", 0, static_cast<int>(hr));
            return hr;
        }
    } else {
        LONG first = 0, last = 0;
        hr = GetEventRange(first, last);
        if (FAILED(hr)) {
            SetStatusWithCode(LoadModuleString(34138), hr);
            QCDebugTrace(u"GetEventRange failed with hr = %ld\n", static_cast<int>(hr));
            return hr;
        }
        // The + 1 makes both ends count: with the last key 1000 and a duration of 50, the start is
        // 951, and 951 to 1000 are 50 keys. Gaps in the keys mean fewer points.
        const LONG from = last - static_cast<LONG>(getDuration().getCount32()) + 1;
        hr = m_pLogItem->SetMin(int4(from), 0, 0);
        if (FAILED(hr)) {
            SetStatusWithCode(LoadModuleString(34137), hr);
            QCDebugTrace(u"SetMin to '%d'failed with hr = %ld\n", static_cast<int>(from),
                         static_cast<int>(hr));
        }
        setStartID(last);
    }

    // Without start the item is only positioned. The real-time flag then stays off and no rate is
    // set.
    if (start) {
        SetStatus(LoadModuleString(34139));
        m_pLogItem->put_UpdateRate(period);
        hr = m_pLogItem->Start();
        // The flag follows the result of Start, so it is on just when the item is delivering,
        // which is what the stop at the top of the next call depends on.
        setRealtime(SUCCEEDED(hr));
        if (SUCCEEDED(hr))
            SetStatusWithCode(LoadModuleString(34140), 0);
        else
            SetStatusWithCode(LoadModuleString(34141), hr);
    }
    graph->invalidate();
    return hr;
}

void CSeries::SetUpdateRate(int milliseconds) {
    if (m_pLogItem) m_pLogItem->put_UpdateRate(milliseconds);
}

// ---- database failures ----

void CSeries::OnDBFailure(HRESULT hr) {
    m_lastResult = hr;
    // A code that is not negative is no failure: it is recorded as the last result and the status
    // text stays as it was.
    if (hr >= 0) return;
    SetStatus(formatted(34142, static_cast<unsigned>(hr)));
    CQCTRENDGraph* graph = GetTrendGraph();
    CTRENDCtrl* control = graph ? graph->getControl() : nullptr;
    CClusterManagerClient* manager = control ? control->GetClusterManager() : nullptr;
    // The failure is already visible in the status at this point. Without Failover, or without a
    // cluster manager to choose another server, nothing more is done and the connection is left
    // alone.
    if (!m_failover || !manager) return;
    QCDebugTrace(u"CSeries::Shutting down current VodidServer connection...\n");
    CTRENDServer& link = graph->getVodidServer();
    // Only the first failing pen switches servers; the others only show their failure.
    if (link.getFailType() != CTRENDServer::FailNone) return;
    // Set before the connection is taken down. From here IsActiveServer refuses events for the
    // pens of this link, so leftovers from the old server are ignored, and a second failing pen
    // stops at the check above.
    link.setFailType(CTRENDServer::FailOverInProgress);
    manager->Suspend();
    link.releaseVodidServer(true);
    QCDebugTrace(u"CSeries::Reporting DB Failure to Cluster Manager...\n");
    // Comes last, when the old connection has been released and the link is marked as failing
    // over, so whatever the manager starts in response finds that state.
    manager->ReportFailure();
}
