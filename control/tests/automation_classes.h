// The module's automation classes as a client knows them: ProgID, class id and dispinterface id, the
// type library's names for them, how many properties and methods the library declares, and the DISPID a
// client that binds Item by name gets (the position in the dispatch map; 0 for no collection). The pen
// comes last.
#pragma once

#include "control/vodid_ids.h"
#include "trend/itrend_pen.h"

#include <string>

namespace control_test {

struct AutomationClass {
    const char16_t* progId;
    const CLSID* clsid;
    const IID* iid;
    const char16_t* coclass;
    const char16_t* dispinterface;
    int properties; // distinct DISPIDs of properties (get, put or both)
    int methods;
    DISPID itemByName;

    std::string label() const {
        return std::string(progId, progId + std::char_traits<char16_t>::length(progId));
    }
};

inline const AutomationClass kAutomationClasses[] = {
    {u"VODID.VODIDAnnotation", &CLSID_VODIDAnnotation, &IID_ITRENDAnnotation, u"VODIDAnnotation",
     u"ITRENDAnnotation", 7, 0, 0},
    {u"VODID.VODIDAnnotations", &CLSID_VODIDAnnotations, &IID_ITRENDAnnotations, u"VODIDAnnotations",
     u"ITRENDAnnotations", 2, 4, 5},
    {u"VODID.VODIDFootnote", &CLSID_VODIDFootnote, &IID_ITRENDFootnote, u"VODIDFootnote", u"ITRENDFootnote",
     3, 0, 0},
    {u"VODID.VODIDFootnotes", &CLSID_VODIDFootnotes, &IID_ITRENDFootnotes, u"VODIDFootnotes",
     u"ITRENDFootnotes", 3, 4, 6},
    {u"VODID.VODIDStatBox", &CLSID_VODIDStatBox, &IID_ITRENDStatBox, u"VODIDStatBox", u"ITRENDStatBox", 7, 4,
     10},
    {u"VODID.VODIDStatBoxEntry", &CLSID_VODIDStatBoxEntry, &IID_ITRENDStatBoxEntry, u"VODIDStatBoxEntry",
     u"ITRENDStatBoxEntry", 3, 0, 0},
    {u"VODID.XAxis", &CLSID_TRENDXAxis, &IID_ITRENDXAxis, u"TRENDXAxis", u"ITRENDXAxis", 24, 0, 0},
    {u"VODID.YAxis", &CLSID_TRENDYAxis, &IID_ITRENDYAxis, u"TRENDYAxis", u"ITRENDYAxis", 15, 0, 0},
    {u"VODID.VODIDData", &CLSID_VODIDData, &IID_ITRENDData, u"VODIDData", u"ITRENDData", 2, 4, 5},
    {u"VODID.VODIDDataPoint", &CLSID_VODIDDataPoint, &IID_ITRENDDataPoint, u"VODIDDataPoint",
     u"ITRENDDataPoint", 4, 0, 0},
    {u"VODID.VODIDSubgroupInfo", &CLSID_VODIDSubgroupInfo, &IID_ITRENDSubgroupInfo, u"VODIDSubgroupInfo",
     u"ITRENDSubgroupInfo", 3, 0, 0},
    {u"VODID.VODIDCursorValue", &CLSID_VODIDCursorValue, &IID_ITRENDCursorValue, u"VODIDCursorValue",
     u"ITRENDCursorValue", 4, 0, 0},
    {u"VODID.VODIDCursorValues", &CLSID_VODIDCursorValues, &IID_ITRENDCursorValues, u"VODIDCursorValues",
     u"ITRENDCursorValues", 2, 2, 3},
    {u"VODID.VODIDPenSet", &CLSID_VODIDPenSet, &IID_ITRENDPenSet, u"VODIDPenSet", u"ITRENDPenSet", 2, 4, 5},
    {u"VODID.VODIDColorRange", &CLSID_VODIDColorRange, &IID_ITRENDColorRange, u"VODIDColorRange",
     u"ITRENDColorRange", 3, 0, 0},
    {u"VODID.VODIDColorRanges", &CLSID_VODIDColorRanges, &IID_ITRENDColorRanges, u"VODIDColorRanges",
     u"ITRENDColorRanges", 2, 4, 5},
    {u"VODID.LineInfo", &CLSID_VODIDLineInfo, &IID_ITRENDLineInfo, u"VODIDLineInfo", u"ITRENDLineInfo", 3, 0,
     0},
    {u"VODID.VODIDSeries", &CLSID_VODIDPen, &IID_ITRENDPen, u"VODIDPen", u"ITRENDPen", 48, 3, 0},
};

} // namespace control_test
