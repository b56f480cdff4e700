// Compact storage of one result column of a static recordset: a null bit per row, an 8-byte slot
// per row (16 bytes for decimals) in fixed-size blocks, and one pool for text and one for bytes. A
// text equal to the one of the row before shares its characters, so a repeated tag name costs only
// its slot. Values become VARIANTs only when a field is read.
#pragma once

#include "platform/com/variant.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vodid::db {

enum class CellKind : uint8_t { Integer, Real, Single, Date, Boolean, Decimal, Text, Binary };

class ColumnStore {
public:
    explicit ColumnStore(CellKind kind) : kind_(kind) {}

    CellKind kind() const { return kind_; }
    size_t size() const { return rows_; }

    void appendNull();
    void appendInteger(int64_t v);
    void appendReal(double v); // also Single and Date
    void appendBoolean(bool v) { appendInteger(v ? 1 : 0); }
    void appendDecimal(const DECIMAL& v);
    void appendText(std::u16string_view v);
    void appendBinary(std::span<const uint8_t> v);
    // n cells of a one-slot kind at once: slots[i] is an integer's or a double's bits, and the cell is
    // NULL where nulls[i] (its slot then 0); nulls may be null for none.
    void appendSlots(const uint64_t* slots, const bool* nulls, size_t n);

    bool isNull(size_t row) const { return (nulls_[row >> 6] >> (row & 63)) & 1u; }
    int64_t integer(size_t row) const { return static_cast<int64_t>(slot(row)); }
    double real(size_t row) const { return std::bit_cast<double>(slot(row)); }
    DECIMAL decimal(size_t row) const;
    std::u16string_view text(size_t row) const;
    std::span<const uint8_t> binary(size_t row) const;

    // Bytes held (for measurements).
    size_t memoryUsed() const;

private:
    static constexpr size_t kBlockShift = 12; // 4096 slots (32 KB) a block
    static constexpr size_t kBlockSize = size_t(1) << kBlockShift;
    static constexpr size_t kFirstSlots = 16;

    void pushSlot(uint64_t v);
    void pushNullBit(bool null);
    uint64_t slot(size_t index) const { return blocks_[index >> kBlockShift][index & (kBlockSize - 1)]; }
    size_t slotsPerRow() const { return kind_ == CellKind::Decimal ? 2 : 1; }

    CellKind kind_;
    size_t rows_ = 0;
    size_t slots_ = 0;
    size_t firstCapacity_ = 0; // slots of the first block while it grows
    std::vector<uint64_t> nulls_;
    std::vector<std::unique_ptr<uint64_t[]>> blocks_;
    std::vector<char16_t> text_;
    std::vector<uint8_t> bytes_;
};

} // namespace vodid::db
