// Rows in memory for the sample conversion.
#pragma once

#include "platform/com/com_variant.h"
#include "server/sample_rows.h"

#include <string>
#include <vector>

class MemoryRows : public ISampleRows {
public:
    MemoryRows(std::vector<std::u16string> columns, std::vector<std::vector<CComVariant>> rows,
               bool countKnown = true)
        : columns_(std::move(columns)), rows_(std::move(rows)), countKnown_(countKnown) {}

    // With countKnown false this gives -1 whatever the rows, which makes the reader count them
    // itself.
    LONG RecordCount() override { return countKnown_ ? LONG(rows_.size()) : -1; }
    // With no rows both BOF and EOF are true, wherever pos_ stands.
    bool IsBOF() override { return rows_.empty() || pos_ < 0; }
    bool IsEOF() override { return rows_.empty() || pos_ >= LONG(rows_.size()); }
    void MoveFirst() override { pos_ = 0; }
    void MoveLast() override { pos_ = LONG(rows_.size()) - 1; }
    void MoveNext() override { ++pos_; }
    // Names are compared exactly, including case, and an unknown one leaves value untouched. The
    // caller must stand on a row, because pos_ is used as an index unchecked.
    HRESULT GetField(LPCWSTR name, VARIANT* value) override {
        for (size_t c = 0; c < columns_.size(); ++c)
            if (columns_[c] == name) return VariantCopy(value, &rows_[size_t(pos_)][c]);
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::vector<std::u16string> columns_;
    std::vector<std::vector<CComVariant>> rows_;
    bool countKnown_;
    LONG pos_ = 0;
};
