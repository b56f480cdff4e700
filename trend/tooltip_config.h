// Which lines the data tip of a pen's point shows: one bit mask per trend graph.
#pragma once

#include "engine/core/date_time.h"
#include "engine/core/persistable.h"
#include "platform/base/cstring.h"

#include <functional>

class CQCTimeSeriesXAxis;
class CQualSet;

// What a data tip tells about one subgroup and its pen; the pen fills it after its doCalculations.
struct CQCTooltipPoint {
    CString penName;  // the pen's display name
    double value = 0; // the subgroup's value
    LONG id = 0;      // the subgroup's id
    CQCDateTime time; // the subgroup's time (UTC)
    // The axis whose date format and GMT flag apply: the graph's X axis under UseSingleAxis, else the
    // pen's. Null: date format 13, no conversion.
    CQCTimeSeriesXAxis* xAxis = nullptr;
    CString quality; // the quality text (CQCTRENDTooltipConfig::QualityText)
    double maximum = 0, minimum = 0, range = 0, stdDev = 0, mean = 0; // the pen's statistics
};

class CQCTRENDTooltipConfig : public CQCPersistable {
public:
    // The fields by bit.
    enum : LONG {
        PenName = 1,
        PointValue = 2,
        PointLnValue = 4,
        PointLogValue = 8,
        PointNumber = 16,
        PointDate = 32,
        PenMax = 64,
        PenMin = 128,
        PenRange = 256,
        PenStdDev = 512,
        PenMean = 1024,
        PointQuality = 2048,
    };
    static constexpr LONG kDefaultMask = PenName | PointValue | PointDate | PointQuality; // 2083
    static constexpr int kFieldCount = 12;
    // The string id of the name the dialog shows for a field bit 2^n: 32830 + n; 0 for no field bit.
    static UINT FieldNameId(LONG bit);

    // Loads a module string by id (LoadModuleString in the control).
    using StringLoader = std::function<CString(UINT)>;

    CQCTRENDTooltipConfig() = default;
    CQCTRENDTooltipConfig(const CQCTRENDTooltipConfig&) = default;
    CQCTRENDTooltipConfig& operator=(const CQCTRENDTooltipConfig&) = default;
    ~CQCTRENDTooltipConfig() override = default;

    // Bits above 2048 are kept unchanged.
    LONG getMask() const { return m_mask; }
    void setMask(LONG mask) { m_mask = mask; }

    // "TooltipConfig": the mask as a 32-bit integer; a missing or empty value keeps the mask.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

    // The data tip: the lines of the set bits in the fixed order pen, date, value, quality, ln, log10,
    // id, max, min, mean, range, std dev, joined by newlines (empty for a mask without field bits).
    CString buildText(const CQCTooltipPoint& point, const StringLoader& loadString) const;

    // The quality line's text: "Bad" (32812) for a subgroup excluded from calculation; for one coloured
    // by a quality set the text of the set's entry matching the code, or "Good" (32811) without a set
    // or match; "Good" for any other.
    static CString QualityText(bool excluded, bool qualSetColored, const CQualSet* set, DWORD code,
                               const StringLoader& loadString);

private:
    LONG m_mask = kDefaultMask;
};
