/*
 * Holds one result column as 64-bit slots in blocks, with a null bit per row beside them. Integers
 * and doubles sit in a slot, a decimal takes two, and text and bytes go to a pool while the slot
 * keeps their offset and length. Appending writes the slots of a row before its null bit, and a
 * null row fills its slots too, so a row number leads straight to its slot.
 */
#include "platform/db/column_store.h"

#include "platform/db/com_error.h"

#include <algorithm>
#include <cstring>

namespace vodid::db {

namespace {
// Text and byte cells: offset into the pool in the high 32 bits, length in the low 32.
uint64_t packSpan(size_t offset, size_t length) {
    // Callers pack before they extend the pool, so a refused value leaves it unchanged. Offset 5
    // and length 3 give 0x0000000500000003.
    if (offset > UINT32_MAX || length > UINT32_MAX)
        throw ComError(E_OUTOFMEMORY, u"The result is too large to be held in memory.");
    return (uint64_t(offset) << 32) | uint64_t(length);
}
} // namespace

// Blocks after the first are never reallocated to grow. The mask stands in for a remainder and
// needs kBlockSize to be a power of two.
void ColumnStore::pushSlot(uint64_t v) {
    if (slots_ < kBlockSize) {
        // The first block grows from a few slots, so that a result of a row or none (a poll) holds
        // little; the later ones are whole.
        if (slots_ == firstCapacity_) {
            // Doubling has to land exactly on kBlockSize, since the first block is taken to be
            // full at that count.
            const size_t capacity = firstCapacity_ == 0 ? kFirstSlots : firstCapacity_ * 2;
            auto grown = std::make_unique_for_overwrite<uint64_t[]>(capacity);
            if (slots_) std::memcpy(grown.get(), blocks_[0].get(), slots_ * sizeof(uint64_t));
            if (blocks_.empty())
                blocks_.push_back(std::move(grown));
            else
                blocks_[0] = std::move(grown);
            firstCapacity_ = capacity;
        }
    } else if ((slots_ & (kBlockSize - 1)) == 0) {
        blocks_.push_back(std::make_unique_for_overwrite<uint64_t[]>(kBlockSize));
    }
    blocks_.back()[slots_ & (kBlockSize - 1)] = v;
    ++slots_;
}

void ColumnStore::pushNullBit(bool null) {
    // A new word starts at every 64th row: row 70 is bit 6 of the second word.
    if ((rows_ & 63) == 0) nulls_.push_back(0);
    if (null) nulls_.back() |= uint64_t(1) << (rows_ & 63);
    ++rows_;
}

// Takes one slot per row, so it does not suit decimals. Slots are copied as they are; for text or
// bytes they must already describe spans in this store's pool. A null nulls pointer means that no
// row is null.
void ColumnStore::appendSlots(const uint64_t* slots, const bool* nulls, size_t n) {
    for (size_t i = 0; i < n;) {
        const bool full = slots_ < kBlockSize ? slots_ == firstCapacity_ : (slots_ & (kBlockSize - 1)) == 0;
        if (full) {
            pushSlot(slots[i++]); // grows the store by a block
            continue;
        }
        const size_t room =
            slots_ < kBlockSize ? firstCapacity_ - slots_ : kBlockSize - (slots_ & (kBlockSize - 1));
        const size_t k = std::min(room, n - i);
        std::memcpy(blocks_.back().get() + (slots_ & (kBlockSize - 1)), slots + i, k * sizeof(uint64_t));
        slots_ += k;
        i += k;
    }
    for (size_t i = 0; i < n; ++i) {
        if ((rows_ & 63) == 0) nulls_.push_back(0);
        if (nulls && nulls[i]) nulls_.back() |= uint64_t(1) << (rows_ & 63);
        ++rows_;
    }
}

void ColumnStore::appendNull() {
    for (size_t i = 0; i < slotsPerRow(); ++i)
        pushSlot(0);
    pushNullBit(true);
}

void ColumnStore::appendInteger(int64_t v) {
    pushSlot(static_cast<uint64_t>(v));
    pushNullBit(false);
}

void ColumnStore::appendReal(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    pushSlot(bits);
    pushNullBit(false);
}

void ColumnStore::appendDecimal(const DECIMAL& v) {
    uint64_t parts[2];
    static_assert(sizeof parts == sizeof(DECIMAL));
    std::memcpy(parts, &v, sizeof parts);
    pushSlot(parts[0]);
    pushSlot(parts[1]);
    pushNullBit(false);
}

void ColumnStore::appendText(std::u16string_view v) {
    // Share the characters of the previous row when the text repeats.
    if (rows_ > 0 && !isNull(rows_ - 1)) {
        std::u16string_view previous = text(rows_ - 1);
        if (previous == v) {
            // Copies offset and length together. Only the row just before is compared, so "a",
            // "b", "a" stores three texts.
            pushSlot(slot(slots_ - 1));
            pushNullBit(false);
            return;
        }
    }
    uint64_t packed = packSpan(text_.size(), v.size());
    text_.insert(text_.end(), v.begin(), v.end());
    pushSlot(packed);
    pushNullBit(false);
}

void ColumnStore::appendBinary(std::span<const uint8_t> v) {
    uint64_t packed = packSpan(bytes_.size(), v.size());
    bytes_.insert(bytes_.end(), v.begin(), v.end());
    pushSlot(packed);
    pushNullBit(false);
}

DECIMAL ColumnStore::decimal(size_t row) const {
    uint64_t parts[2] = {slot(row * 2), slot(row * 2 + 1)};
    DECIMAL d;
    std::memcpy(&d, parts, sizeof d);
    return d;
}

// The view points into text_, so an append that makes the pool grow can leave it dangling. A null
// row reads as empty text.
std::u16string_view ColumnStore::text(size_t row) const {
    uint64_t packed = slot(row);
    if (text_.empty()) return {};
    return std::u16string_view(text_.data() + (packed >> 32), packed & 0xFFFFFFFFu);
}

std::span<const uint8_t> ColumnStore::binary(size_t row) const {
    uint64_t packed = slot(row);
    if (bytes_.empty()) return {};
    return std::span<const uint8_t>(bytes_.data() + (packed >> 32), packed & 0xFFFFFFFFu);
}

// Counts reserved capacity, not what is filled; the first block may still be smaller than the
// others.
size_t ColumnStore::memoryUsed() const {
    const size_t slots = blocks_.empty() ? 0 : firstCapacity_ + (blocks_.size() - 1) * kBlockSize;
    return nulls_.capacity() * sizeof(uint64_t) + slots * sizeof(uint64_t) +
           blocks_.capacity() * sizeof(void*) + text_.capacity() * sizeof(char16_t) + bytes_.capacity();
}

} // namespace vodid::db
