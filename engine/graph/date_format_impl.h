// The fourteen date formats of labels and tips: stateless strategies, one shared instance each.
#pragma once

#include "engine/core/date_time.h"
#include "platform/base/cstring.h"

class CQCDateFormatImpl {
public:
    virtual ~CQCDateFormatImpl() = default;
    virtual int getId() const = 0;
    virtual CString getName() const = 0;
    // The date-time's fields as they are (no zone conversion).
    virtual CString format(const CQCDateTime& dateTime) const = 0;
    // A sample with the shape of the labels (lines, widest content), measured to reserve room.
    virtual CString getMask() const = 0;
    virtual short getLineCount() const = 0;

    // The shared strategy of an id in 0..13; null for any other id.
    static const CQCDateFormatImpl* lookup(int id);
};

// The parts that every fixed strategy shares: its id, name, mask and line count.
class CQCFixedDateFormatImpl : public CQCDateFormatImpl {
public:
    CQCFixedDateFormatImpl(int id, const char16_t* name, const char16_t* mask, short lineCount)
        : m_id(id), m_name(name), m_mask(mask), m_lineCount(lineCount) {}
    int getId() const override { return m_id; }
    CString getName() const override { return CString(m_name); }
    CString getMask() const override { return CString(m_mask); }
    short getLineCount() const override { return m_lineCount; }

private:
    int m_id;
    const char16_t* m_name;
    const char16_t* m_mask;
    short m_lineCount;
};

#define QC_DECLARE_DATE_FORMAT(ClassName)                                                                    \
    class ClassName final : public CQCFixedDateFormatImpl {                                                  \
    public:                                                                                                  \
        ClassName();                                                                                         \
        CString format(const CQCDateTime& dateTime) const override;                                          \
    }

QC_DECLARE_DATE_FORMAT(CQCMM_DD_YYYYType);                  // 0  MM/DD/YYYY
QC_DECLARE_DATE_FORMAT(CQCHH_MI_SSType);                    // 1  HH:MI:SS
QC_DECLARE_DATE_FORMAT(CQCHH_MI_SS_MSSType);                // 2  HH:MI:SS:MSS
QC_DECLARE_DATE_FORMAT(CQCHH_MIType);                       // 3  HH:MI
QC_DECLARE_DATE_FORMAT(CQCMI_SS_MSSType);                   // 4  MI:SS:MSS
QC_DECLARE_DATE_FORMAT(CQCMI_SSType);                       // 5  MI:SS
QC_DECLARE_DATE_FORMAT(CQCSS_MSSType);                      // 6  SS:MSS
QC_DECLARE_DATE_FORMAT(CQCMM_DD_YY_NEWLINE_HH_MI_SSType);   // 7  MM/DD/YY and HH:MI:SS on two lines
QC_DECLARE_DATE_FORMAT(CQCQCMM_DD_YYYY_HH_MI_SSType);       // 8  MM/DD/YYYY HH:MI:SS
QC_DECLARE_DATE_FORMAT(CQCDD_MM_YYYYType);                  // 9  DD/MM/YYYY
QC_DECLARE_DATE_FORMAT(CQCDD_MM_YY_NEWLINE_HH_MI_SSType);   // 10 DD/MM/YY and HH:MI:SS on two lines
QC_DECLARE_DATE_FORMAT(CQCQCDD_MM_YYYY_HH_MI_SSType);       // 11 DD/MM/YYYY HH:MI:SS
QC_DECLARE_DATE_FORMAT(CQCLOCALDATE_NEWLINE_LOCALTIMEType); // 12 the thread locale's short date and time
QC_DECLARE_DATE_FORMAT(CQCLOCALDATE_HH_MI_SS_MSSType);      // 13 the locale's short date, HH:MI:SS.MSS

#undef QC_DECLARE_DATE_FORMAT
