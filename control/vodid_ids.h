// Class ids of the module's automation classes and the ids of their dispatch interfaces, as VODIDLib
// declares them (the pen's are in trend/itrend_pen.h).
#pragma once

#include "platform/base/guid.h"

// Each pair below follows one pattern: the dispatch interface comes first, and its class has the
// next value in the leading eight digits, here 78D1355B and then 78D1355C. The text is parsed at
// compile time, but nothing checks the pattern or that a value is unique, so a wrong digit in a
// copied line still gives a well-formed id. Clients compile these values in, so an id has to stay
// as it is once a client has been built against it.
inline constexpr GUID IID_ITRENDAnnotation = vodid::makeGuid("{78D1355B-527F-11D2-88F8-000000000000}");
inline constexpr GUID CLSID_VODIDAnnotation = vodid::makeGuid("{78D1355C-527F-11D2-88F8-000000000000}");
inline constexpr GUID IID_ITRENDAnnotations = vodid::makeGuid("{78D1355D-527F-11D2-88F8-000000000000}");
inline constexpr GUID CLSID_VODIDAnnotations = vodid::makeGuid("{78D1355E-527F-11D2-88F8-000000000000}");
inline constexpr GUID IID_ITRENDFootnote = vodid::makeGuid("{78D1355F-527F-11D2-88F8-000000000000}");
inline constexpr GUID CLSID_VODIDFootnote = vodid::makeGuid("{78D13560-527F-11D2-88F8-000000000000}");
inline constexpr GUID IID_ITRENDFootnotes = vodid::makeGuid("{78D13561-527F-11D2-88F8-000000000000}");
inline constexpr GUID CLSID_VODIDFootnotes = vodid::makeGuid("{78D13562-527F-11D2-88F8-000000000000}");
// The lines are not in order of value: the box has 78D13565 and 78D13566, while its entry, listed
// after it, has the two values before them. Search the whole list before taking a new value; the
// one after this class, 78D13567, already belongs to ITRENDDataPoint.
inline constexpr GUID IID_ITRENDStatBox = vodid::makeGuid("{78D13565-527F-11D2-88F8-000000000000}");
inline constexpr GUID CLSID_VODIDStatBox = vodid::makeGuid("{78D13566-527F-11D2-88F8-000000000000}");
inline constexpr GUID IID_ITRENDStatBoxEntry = vodid::makeGuid("{78D13563-527F-11D2-88F8-000000000000}");
inline constexpr GUID CLSID_VODIDStatBoxEntry = vodid::makeGuid("{78D13564-527F-11D2-88F8-000000000000}");
// The axes, and the line info at the end of the list, use another series than the lines above, so
// the third and fourth groups have to be compared as well as the first.
inline constexpr GUID IID_ITRENDXAxis = vodid::makeGuid("{61D12424-7CA8-11D2-890D-000000000000}");
inline constexpr GUID CLSID_TRENDXAxis = vodid::makeGuid("{61D12425-7CA8-11D2-890D-000000000000}");
inline constexpr GUID IID_ITRENDYAxis = vodid::makeGuid("{61D12427-7CA8-11D2-890D-000000000000}");
inline constexpr GUID CLSID_TRENDYAxis = vodid::makeGuid("{61D12428-7CA8-11D2-890D-000000000000}");
inline constexpr GUID IID_ITRENDData = vodid::makeGuid("{78D13569-527F-11D2-88F8-000000000000}");
inline constexpr GUID CLSID_VODIDData = vodid::makeGuid("{78D1356A-527F-11D2-88F8-000000000000}");
inline constexpr GUID IID_ITRENDDataPoint = vodid::makeGuid("{78D13567-527F-11D2-88F8-000000000000}");
inline constexpr GUID CLSID_VODIDDataPoint = vodid::makeGuid("{78D13568-527F-11D2-88F8-000000000000}");
inline constexpr GUID IID_ITRENDSubgroupInfo = vodid::makeGuid("{10190896-9EBC-11D2-891F-000000000000}");
inline constexpr GUID CLSID_VODIDSubgroupInfo = vodid::makeGuid("{10190897-9EBC-11D2-891F-000000000000}");
// In the two cursor pairs the last group is not zeros, so these strings cannot be made by changing
// the first group of a neighbour.
inline constexpr GUID IID_ITRENDCursorValue = vodid::makeGuid("{1A8F0EC1-F277-11D2-8701-0050041B6272}");
inline constexpr GUID CLSID_VODIDCursorValue = vodid::makeGuid("{1A8F0EC2-F277-11D2-8701-0050041B6272}");
inline constexpr GUID IID_ITRENDCursorValues = vodid::makeGuid("{1A8F0EC4-F277-11D2-8701-0050041B6272}");
inline constexpr GUID CLSID_VODIDCursorValues = vodid::makeGuid("{1A8F0EC5-F277-11D2-8701-0050041B6272}");
inline constexpr GUID IID_ITRENDPenSet = vodid::makeGuid("{78D1356D-527F-11D2-88F8-000000000000}");
inline constexpr GUID CLSID_VODIDPenSet = vodid::makeGuid("{78D1356E-527F-11D2-88F8-000000000000}");
inline constexpr GUID IID_ITRENDColorRange = vodid::makeGuid("{0A0C84C5-BEBA-11D2-893E-000000000000}");
inline constexpr GUID CLSID_VODIDColorRange = vodid::makeGuid("{0A0C84C6-BEBA-11D2-893E-000000000000}");
inline constexpr GUID IID_ITRENDColorRanges = vodid::makeGuid("{0A0C84C8-BEBA-11D2-893E-000000000000}");
inline constexpr GUID CLSID_VODIDColorRanges = vodid::makeGuid("{0A0C84C9-BEBA-11D2-893E-000000000000}");
inline constexpr GUID IID_ITRENDLineInfo = vodid::makeGuid("{61D1242A-7CA8-11D2-890D-000000000000}");
inline constexpr GUID CLSID_VODIDLineInfo = vodid::makeGuid("{61D1242B-7CA8-11D2-890D-000000000000}");
