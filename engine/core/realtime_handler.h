// The settings that decide how much data a series keeps while it plots in real time.
#pragma once

#include "engine/core/persistable.h"

// KeepAllPoints and KeepPointCount act (the series trims to KeepPointCount subgroups unless
// KeepAllPoints is set; 0 keeps all); the recalculation and replot settings are only persisted.
class CQCRealtimeHandler : public CQCPersistable {
public:
    explicit CQCRealtimeHandler(int constructionValue = 0) : m_constructionValue(constructionValue) {}
    ~CQCRealtimeHandler() override = default;

    bool getKeepAllPoints() const { return m_keepAllPoints; }
    void setKeepAllPoints(bool keep) { m_keepAllPoints = keep; }
    int getKeepPointCount() const { return m_keepPointCount; }
    void setKeepPointCount(int count) { m_keepPointCount = count; }
    int getRecalcCount() const { return m_recalcCount; }
    void setRecalcCount(int count) { m_recalcCount = count; }
    int getRecalcFrequency() const { return m_recalcFrequency; }
    void setRecalcFrequency(int frequency) { m_recalcFrequency = frequency; }
    int getReplotCount() const { return m_replotCount; }
    void setReplotCount(int count) { m_replotCount = count; }
    int getReplotFrequency() const { return m_replotFrequency; }
    void setReplotFrequency(int frequency) { m_replotFrequency = frequency; }
    int getConstructionValue() const { return m_constructionValue; }

    // "KeepAllPoints" (bool), "KeepPointCount", "RecalcCount", "RecalcFrequency", "ReplotCount",
    // "ReplotFrequency"; each read only when its text is not empty.
    void readProperties(CQCPropertyNode* node) override;
    void writeProperties(CQCPropertyNode* node) override;

private:
    int m_constructionValue;
    bool m_keepAllPoints = false;
    int m_keepPointCount = 0;
    int m_recalcCount = 0;
    int m_recalcFrequency = 0;
    int m_replotCount = 0;
    int m_replotFrequency = 0;
};
