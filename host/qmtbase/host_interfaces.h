// The display host's interfaces as a control meets them. They belong to the host product, not to the
// control: their function tables are fixed by the host, so every interface below is declared with
// filler methods wherever the host has methods the control does not call, to keep each called method
// at its place in the table (slot 0 is QueryInterface, 1 AddRef, 2 Release).
#pragma once

#include "platform/base/guid.h"
#include "platform/com/unknown.h"

// {33951001-F8C9-11D2-B010-00C04F7993D6}: the control's side. The host hands over its host object.
inline constexpr IID IID_IZQControl = {
    0x33951001, 0xF8C9, 0x11D2, {0xB0, 0x10, 0x00, 0xC0, 0x4F, 0x79, 0x93, 0xD6}};
// {33951015-F8C9-11D2-B010-00C04F7993D6}: the control's side. The host names the language.
inline constexpr IID IID_IZQControlLanguageChange = {
    0x33951015, 0xF8C9, 0x11D2, {0xB0, 0x10, 0x00, 0xC0, 0x4F, 0x79, 0x93, 0xD6}};
// {33951080-F8C9-11D2-B010-00C04F7993D6}: the host object's side; slot 3 hands out its services.
inline constexpr IID IID_IZQHostObject = {
    0x33951080, 0xF8C9, 0x11D2, {0xB0, 0x10, 0x00, 0xC0, 0x4F, 0x79, 0x93, 0xD6}};
// {043B6D24-C5AA-11D2-AFD7-00C04F7993D6}: the host's rights object; slot 16 answers a right.
inline constexpr IID IID_IZQRights = {
    0x043B6D24, 0xC5AA, 0x11D2, {0xAF, 0xD7, 0x00, 0xC0, 0x4F, 0x79, 0x93, 0xD6}};

// The service number of the rights object in IZQHostObject::GetService.
constexpr LONG ZQ_SERVICE_RIGHTS = 4;

// Implemented by the control. Slot 3.
class IZQControl : public IUnknown {
public:
    // reserved: not used by the control. host: the host object (queried for IZQHostObject).
    STDMETHOD(SetHostObject)(LONG reserved, IUnknown* host) PURE;
};

// Implemented by the control. Slot 3.
class IZQControlLanguageChange : public IUnknown {
public:
    // language: the user-interface LCID; mlLocale and mlRole: the multi-language locale and role;
    // hostText: a text of the host's, kept by the control.
    STDMETHOD(ChangeLanguage)(LCID language, LONG mlLocale, LONG mlRole, BSTR hostText) PURE;
};

// Implemented by the host object. Slot 3.
class IZQHostObject : public IUnknown {
public:
    // The host's service of the given number in *service (AddRef'd), or null and a failure. Number
    // ZQ_SERVICE_RIGHTS is the rights object (IID_IZQRights).
    STDMETHOD(GetService)(LONG number, IUnknown** service) PURE;
};

// Implemented by the host's rights object. The control calls only slot 16; slots 3 to 15 are the
// host's own and answer E_NOTIMPL here.
class IZQRights : public IUnknown {
public:
    STDMETHOD(Reserved3)() { return E_NOTIMPL; }
    STDMETHOD(Reserved4)() { return E_NOTIMPL; }
    STDMETHOD(Reserved5)() { return E_NOTIMPL; }
    STDMETHOD(Reserved6)() { return E_NOTIMPL; }
    STDMETHOD(Reserved7)() { return E_NOTIMPL; }
    STDMETHOD(Reserved8)() { return E_NOTIMPL; }
    STDMETHOD(Reserved9)() { return E_NOTIMPL; }
    STDMETHOD(Reserved10)() { return E_NOTIMPL; }
    STDMETHOD(Reserved11)() { return E_NOTIMPL; }
    STDMETHOD(Reserved12)() { return E_NOTIMPL; }
    STDMETHOD(Reserved13)() { return E_NOTIMPL; }
    STDMETHOD(Reserved14)() { return E_NOTIMPL; }
    STDMETHOD(Reserved15)() { return E_NOTIMPL; }
    // Slot 16: *answer := VARIANT_TRUE (-1) when the right is granted, another value when refused.
    // argument: passed through for the host's use (the control passes 0).
    STDMETHOD(CheckRight)(BSTR right, LONG argument, LONG* answer) PURE;
};

VODID_INTERFACE_IID(IZQControl, IID_IZQControl)
VODID_INTERFACE_IID(IZQControlLanguageChange, IID_IZQControlLanguageChange)
VODID_INTERFACE_IID(IZQHostObject, IID_IZQHostObject)
VODID_INTERFACE_IID(IZQRights, IID_IZQRights)
