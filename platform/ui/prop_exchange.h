// Property exchange: one DoPropExchange routine of a control serves every persistence form. The exchange
// object says whether it loads (IsLoading) and carries the version; PX_* exchange one named property with
// its default:
//   - CPropbagPropExchange: named values of an IPropertyBag (IPersistPropertyBag); a missing property
//     loads its default;
//   - CArchivePropExchange: the values in order in a CArchive (the binary stream and storage forms; names
//     are not stored), as COleControl::Serialize uses it;
//   - CResetPropExchange: every property takes its default (OnResetState).
//
//   void CMyCtrl::DoPropExchange(CPropExchange* pPX) {
//       ExchangeVersion(pPX, 0x00070000);
//       COleControl::DoPropExchange(pPX);
//       PX_Bool(pPX, u"AllowRuntimeConfig", m_bAllowRuntimeConfig, TRUE);
//       PX_Blob(pPX, u"GRAPH_CONTENTS", m_hBlob);
//   }
//
// A load that meets a value it cannot read (a truncated stream, a bad type) throws CArchiveException from
// the archive form and answers FALSE from PX_* in the bag form.
#pragma once

#include "platform/base/cstring.h"
#include "platform/com/ole_interfaces.h"
#include "platform/ui/archive.h"
#include "platform/ui/ui_types.h"

class CFontHolder;

class CPropExchange {
public:
    virtual ~CPropExchange() = default;

    BOOL IsLoading() const { return m_bLoading; }
    DWORD GetVersion() const { return m_dwVersion; }
    // Exchanges the version: a load keeps the stored one in dwVersionLoaded (the default when none is
    // stored); bConvert: a load of another version still goes on (FALSE: the exchange answers FALSE).
    virtual BOOL ExchangeVersion(DWORD& dwVersionLoaded, DWORD dwVersionDefault, BOOL bConvert);

    // One property of type vtProp (VT_BOOL as BOOL, VT_I2, VT_I4, VT_UI4 (also OLE_COLOR), VT_R4, VT_R8,
    // VT_BSTR as CString); pvDefault of the same type, or null (no default: a missing property leaves the
    // value).
    virtual BOOL ExchangeProp(LPCTSTR pszPropName, VARTYPE vtProp, void* pvProp, const void* pvDefault) = 0;
    // A blob: an HGLOBAL whose first 4 bytes are the byte count of the rest. A load replaces *phBlob (the
    // old one is freed) or sets it to a copy of hBlobDefault, or null.
    virtual BOOL ExchangeBlobProp(LPCTSTR pszPropName, HGLOBAL* phBlob, HGLOBAL hBlobDefault) = 0;
    virtual BOOL ExchangeFontProp(LPCTSTR pszPropName, CFontHolder& font, const FONTDESC* pFontDesc,
                                  LPFONTDISP pFontDispAmbient) = 0;

protected:
    BOOL m_bLoading = FALSE;
    DWORD m_dwVersion = 0;
};

// The property-bag form. Saving writes every property (also those equal to their default).
class CPropbagPropExchange : public CPropExchange {
public:
    CPropbagPropExchange(IPropertyBag* pPropBag, IErrorLog* pErrorLog, BOOL bLoading,
                         BOOL bSaveAllProperties = FALSE);
    BOOL ExchangeProp(LPCTSTR pszPropName, VARTYPE vtProp, void* pvProp, const void* pvDefault) override;
    BOOL ExchangeBlobProp(LPCTSTR pszPropName, HGLOBAL* phBlob, HGLOBAL hBlobDefault) override;
    BOOL ExchangeFontProp(LPCTSTR pszPropName, CFontHolder& font, const FONTDESC* pFontDesc,
                          LPFONTDISP pFontDispAmbient) override;

private:
    IPropertyBag* m_pPropBag;
    IErrorLog* m_pErrorLog;
};

// The archive form, over the archive's direction.
class CArchivePropExchange : public CPropExchange {
public:
    explicit CArchivePropExchange(CArchive& ar);
    BOOL ExchangeVersion(DWORD& dwVersionLoaded, DWORD dwVersionDefault, BOOL bConvert) override;
    BOOL ExchangeProp(LPCTSTR pszPropName, VARTYPE vtProp, void* pvProp, const void* pvDefault) override;
    BOOL ExchangeBlobProp(LPCTSTR pszPropName, HGLOBAL* phBlob, HGLOBAL hBlobDefault) override;
    BOOL ExchangeFontProp(LPCTSTR pszPropName, CFontHolder& font, const FONTDESC* pFontDesc,
                          LPFONTDISP pFontDispAmbient) override;

private:
    CArchive& m_ar;
};

// The reset form: a "load" of the defaults (IsLoading answers TRUE).
class CResetPropExchange : public CPropExchange {
public:
    CResetPropExchange();
    BOOL ExchangeVersion(DWORD& dwVersionLoaded, DWORD dwVersionDefault, BOOL bConvert) override;
    BOOL ExchangeProp(LPCTSTR pszPropName, VARTYPE vtProp, void* pvProp, const void* pvDefault) override;
    BOOL ExchangeBlobProp(LPCTSTR pszPropName, HGLOBAL* phBlob, HGLOBAL hBlobDefault) override;
    BOOL ExchangeFontProp(LPCTSTR pszPropName, CFontHolder& font, const FONTDESC* pFontDesc,
                          LPFONTDISP pFontDispAmbient) override;
};

BOOL PX_Bool(CPropExchange* pPX, LPCTSTR pszPropName, BOOL& bValue);
BOOL PX_Bool(CPropExchange* pPX, LPCTSTR pszPropName, BOOL& bValue, BOOL bDefault);
BOOL PX_Short(CPropExchange* pPX, LPCTSTR pszPropName, short& sValue);
BOOL PX_Short(CPropExchange* pPX, LPCTSTR pszPropName, short& sValue, short sDefault);
BOOL PX_Long(CPropExchange* pPX, LPCTSTR pszPropName, LONG& lValue);
BOOL PX_Long(CPropExchange* pPX, LPCTSTR pszPropName, LONG& lValue, LONG lDefault);
BOOL PX_ULong(CPropExchange* pPX, LPCTSTR pszPropName, ULONG& ulValue);
BOOL PX_ULong(CPropExchange* pPX, LPCTSTR pszPropName, ULONG& ulValue, ULONG ulDefault);
BOOL PX_Color(CPropExchange* pPX, LPCTSTR pszPropName, OLE_COLOR& clrValue);
BOOL PX_Color(CPropExchange* pPX, LPCTSTR pszPropName, OLE_COLOR& clrValue, OLE_COLOR clrDefault);
BOOL PX_Double(CPropExchange* pPX, LPCTSTR pszPropName, double& doubleValue);
BOOL PX_Double(CPropExchange* pPX, LPCTSTR pszPropName, double& doubleValue, double doubleDefault);
BOOL PX_Float(CPropExchange* pPX, LPCTSTR pszPropName, float& floatValue);
BOOL PX_Float(CPropExchange* pPX, LPCTSTR pszPropName, float& floatValue, float floatDefault);
BOOL PX_String(CPropExchange* pPX, LPCTSTR pszPropName, CString& strValue);
BOOL PX_String(CPropExchange* pPX, LPCTSTR pszPropName, CString& strValue, const CString& strDefault);
BOOL PX_Blob(CPropExchange* pPX, LPCTSTR pszPropName, HGLOBAL& hBlob, HGLOBAL hBlobDefault = nullptr);
BOOL PX_Font(CPropExchange* pPX, LPCTSTR pszPropName, CFontHolder& font, const FONTDESC* pFontDesc = nullptr,
             LPFONTDISP pFontDispAmbient = nullptr);
