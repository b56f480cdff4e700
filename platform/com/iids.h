// Interface identifiers of the standard COM, OLE and Automation interfaces.
// The values are the well-known ones, so that type libraries, registry records
// and the wire format carry the same identifiers a Windows peer would use.
#pragma once

#include "platform/base/win_types.h"

// {0000xxxx-0000-0000-C000-000000000046}: the OLE base range.
#define VODID_OLE_IID(d1)                                                                                    \
    GUID {                                                                                                   \
        d1, 0x0000, 0x0000, {                                                                                \
            0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46                                                   \
        }                                                                                                    \
    }

// The macro supplies the fixed tail, so the entries in this block differ in their first field
// alone. inline constexpr gives a constant one definition shared by all source files that include
// the header, so its address can be stored and handed around as well as its value.
inline constexpr IID IID_IUnknown = VODID_OLE_IID(0x00000000);
inline constexpr IID IID_IClassFactory = VODID_OLE_IID(0x00000001);
inline constexpr IID IID_IMarshal = VODID_OLE_IID(0x00000003);
inline constexpr IID IID_ILockBytes = VODID_OLE_IID(0x0000000A);
inline constexpr IID IID_IStorage = VODID_OLE_IID(0x0000000B);
// Expands to {0000000C-0000-0000-C000-000000000046}. ISequentialStream, the base of IStream, lies
// outside this range and is spelled out further down.
inline constexpr IID IID_IStream = VODID_OLE_IID(0x0000000C);
inline constexpr IID IID_IMoniker = VODID_OLE_IID(0x0000000F);
inline constexpr IID IID_IRunningObjectTable = VODID_OLE_IID(0x00000010);
inline constexpr IID IID_IMessageFilter = VODID_OLE_IID(0x00000016);
inline constexpr IID IID_IExternalConnection = VODID_OLE_IID(0x00000019);
inline constexpr IID IID_IRecordInfo = VODID_OLE_IID(0x0000002F);
// The numbers ascend but have gaps. They are fixed identifiers, not a sequence, so a new entry
// takes its published number and never the next free one.
inline constexpr IID IID_IEnumUnknown = VODID_OLE_IID(0x00000100);
inline constexpr IID IID_IEnumString = VODID_OLE_IID(0x00000101);
inline constexpr IID IID_IPersistStream = VODID_OLE_IID(0x00000109);
inline constexpr IID IID_IPersistStorage = VODID_OLE_IID(0x0000010A);
inline constexpr IID IID_IPersistFile = VODID_OLE_IID(0x0000010B);
// IPersist is the base of the three persistence interfaces above it, yet its number follows
// theirs. The numeric order says nothing about inheritance.
inline constexpr IID IID_IPersist = VODID_OLE_IID(0x0000010C);
inline constexpr IID IID_IViewObject = VODID_OLE_IID(0x0000010D);
inline constexpr IID IID_IDataObject = VODID_OLE_IID(0x0000010E);
inline constexpr IID IID_IAdviseSink = VODID_OLE_IID(0x0000010F);
inline constexpr IID IID_IOleObject = VODID_OLE_IID(0x00000112);
inline constexpr IID IID_IOleInPlaceObject = VODID_OLE_IID(0x00000113);
inline constexpr IID IID_IOleWindow = VODID_OLE_IID(0x00000114);
inline constexpr IID IID_IOleInPlaceUIWindow = VODID_OLE_IID(0x00000115);
inline constexpr IID IID_IOleInPlaceFrame = VODID_OLE_IID(0x00000116);
inline constexpr IID IID_IOleInPlaceActiveObject = VODID_OLE_IID(0x00000117);
inline constexpr IID IID_IOleClientSite = VODID_OLE_IID(0x00000118);
inline constexpr IID IID_IOleInPlaceSite = VODID_OLE_IID(0x00000119);
inline constexpr IID IID_IOleContainer = VODID_OLE_IID(0x0000011B);
inline constexpr IID IID_IOleCache = VODID_OLE_IID(0x0000011E);
// Extends IViewObject but has an identifier of its own, 0x127 against 0x10D. A query for one is
// not answered by comparing with the other.
inline constexpr IID IID_IViewObject2 = VODID_OLE_IID(0x00000127);
inline constexpr IID IID_IGlobalInterfaceTable = VODID_OLE_IID(0x00000146);
// The Automation interfaces form a block of their own from 0x00020400 and still share the OLE
// tail.
inline constexpr IID IID_IDispatch = VODID_OLE_IID(0x00020400);
inline constexpr IID IID_ITypeInfo = VODID_OLE_IID(0x00020401);
inline constexpr IID IID_ITypeLib = VODID_OLE_IID(0x00020402);
inline constexpr IID IID_ITypeComp = VODID_OLE_IID(0x00020403);
inline constexpr IID IID_IEnumVARIANT = VODID_OLE_IID(0x00020404);

#undef VODID_OLE_IID

// From here on the identifiers do not fit the OLE pattern and are written in full. The macro is
// undefined just above so that it does not leak into files that include this header.
inline constexpr IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
inline constexpr IID IID_IPersistStreamInit = {
    0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
// Differs from IPropertyBag below in the first field alone (37D84F60 against 55272A00), so a
// mix-up is easy to miss when reading.
inline constexpr IID IID_IPersistPropertyBag = {
    0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
inline constexpr IID IID_IPropertyBag = {
    0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
// The three error-information identifiers end in the same eight bytes. This one and
// ICreateErrorInfo also share 547D in the second field, while ISupportErrorInfo has 548F.
inline constexpr IID IID_IErrorInfo = {
    0x1CF2B120, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ICreateErrorInfo = {
    0x22F03340, 0x547D, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
inline constexpr IID IID_ISupportErrorInfo = {
    0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

// The OLE controls range {B196B2xx-BAB4-101A-B69C-00AA00341D07}.
#define VODID_OCX_IID(d1)                                                                                    \
    GUID {                                                                                                   \
        d1, 0xBAB4, 0x101A, {                                                                                \
            0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07                                                   \
        }                                                                                                    \
    }
// Expands to {B196B283-BAB4-101A-B69C-00AA00341D07}. As in the OLE block, the first field alone
// tells the entries apart.
inline constexpr IID IID_IProvideClassInfo = VODID_OCX_IID(0xB196B283);
inline constexpr IID IID_IConnectionPointContainer = VODID_OCX_IID(0xB196B284);
inline constexpr IID IID_IEnumConnectionPoints = VODID_OCX_IID(0xB196B285);
inline constexpr IID IID_IConnectionPoint = VODID_OCX_IID(0xB196B286);
inline constexpr IID IID_IEnumConnections = VODID_OCX_IID(0xB196B287);
inline constexpr IID IID_IOleControl = VODID_OCX_IID(0xB196B288);
inline constexpr IID IID_IOleControlSite = VODID_OCX_IID(0xB196B289);
// The step from 289 to 28B is intended as written: the numbers are fixed identifiers, and closing
// the gap would break matching with peers.
inline constexpr IID IID_ISpecifyPropertyPages = VODID_OCX_IID(0xB196B28B);
inline constexpr IID IID_IPropertyPageSite = VODID_OCX_IID(0xB196B28C);
inline constexpr IID IID_IPropertyPage = VODID_OCX_IID(0xB196B28D);
// Lies in the controls range, although IClassFactory, which it extends, is in the OLE base range.
inline constexpr IID IID_IClassFactory2 = VODID_OCX_IID(0xB196B28F);
#undef VODID_OCX_IID

// Extends IProvideClassInfo but comes from neither range, so all its fields are spelled out.
inline constexpr IID IID_IProvideClassInfo2 = {
    0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
// Ends in the same six bytes as the controls range (00AA00341D07), but its middle fields differ,
// so the macro could not build it.
inline constexpr IID IID_IPropertyNotifySink = {
    0x9BFBBC02, 0xEFF1, 0x101A, {0x84, 0xED, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IPropertyPage2 = {
    0x01E44665, 0x24AC, 0x101B, {0x84, 0xED, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
inline constexpr IID IID_IPerPropertyBrowsing = {
    0x376BD3AA, 0x3845, 0x101B, {0x84, 0xED, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}};
// The font pair differs in the last digit of the first field: BEF6E002 is the custom interface,
// BEF6E003 the dispatch one. They are separate interfaces and must not be swapped.
inline constexpr IID IID_IFont = {
    0xBEF6E002, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
inline constexpr IID IID_IFontDisp = {
    0xBEF6E003, 0xA874, 0x101A, {0x8B, 0xBA, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
// The same pattern as the fonts: 7BF80980 is the custom interface and 7BF80981 the dispatch one.
inline constexpr IID IID_IPicture = {
    0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
inline constexpr IID IID_IPictureDisp = {
    0x7BF80981, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};
