#pragma once
// The publisher's map from a device touch id to the first cursor of that id
// and how many cursors carry it. Every touch event of every frame looks its
// cursor up here, so it is an open-addressing table with linear probing over
// a power-of-two number of slots: a lookup is a multiply, a shift and
// usually one compare, where a general hash map divides by a prime first.
//
// Entries move when the table grows or an entry is erased: a pointer from
// find() or insert() is good until the next insert() or erase().

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TUIO {

class TuioCursor;

class CursorIndex {
public:
    struct Entry {
        std::int32_t id = 0;
        // Null marks an empty slot: every entry has a cursor.
        TuioCursor* first = nullptr;
        std::size_t count = 0;
    };

    CursorIndex() { reset(kMinSlots); }

    Entry* find(std::int32_t id) {
        for (std::size_t i = home(id);; i = (i + 1) & mask_) {
            Entry& slot = slots_[i];
            if (slot.first == nullptr) return nullptr;
            if (slot.id == id) return &slot;
        }
    }
    const Entry* find(std::int32_t id) const { return const_cast<CursorIndex*>(this)->find(id); }

    // The entry of id; a new one starts with `first` and a count of 0.
    // `first` must not be null.
    Entry& insert(std::int32_t id, TuioCursor* first) {
        if (Entry* found = find(id)) return *found;
        // At most half full, so that the probes stay short.
        if (2 * (size_ + 1) > slots_.size()) grow();
        Entry& slot = freeSlotFor(id);
        slot = Entry{id, first, 0};
        ++size_;
        return slot;
    }

    // Removes an entry that find() or insert() gave. The entries behind it
    // in its run move up into the gap, so no probe ever stops short of an
    // entry at an emptied slot.
    void erase(Entry* entry) {
        std::size_t gap = static_cast<std::size_t>(entry - slots_.data());
        for (std::size_t i = (gap + 1) & mask_; slots_[i].first != nullptr; i = (i + 1) & mask_) {
            // An entry may fill the gap unless its home lies cyclically in
            // (gap, i]: then the gap is not on its probe path.
            const std::size_t h = home(slots_[i].id);
            const bool homeAfterGap = gap <= i ? (gap < h && h <= i) : (gap < h || h <= i);
            if (homeAfterGap) continue;
            slots_[gap] = slots_[i];
            gap = i;
        }
        slots_[gap] = Entry{};
        --size_;
    }

    std::size_t size() const { return size_; }

private:
    static constexpr std::size_t kMinSlots = 16;

    // Fibonacci hashing: the top bits of id times 2^32 / golden ratio, which
    // spreads consecutive and strided ids alike.
    std::size_t home(std::int32_t id) const {
        return static_cast<std::uint32_t>(static_cast<std::uint32_t>(id) * 0x9E3779B9u) >> shift_;
    }

    // The first empty slot on the probe path of id, which has no entry.
    Entry& freeSlotFor(std::int32_t id) {
        std::size_t i = home(id);
        while (slots_[i].first != nullptr) i = (i + 1) & mask_;
        return slots_[i];
    }

    void reset(std::size_t slots) {
        slots_.assign(slots, Entry{});
        mask_ = slots - 1;
        shift_ = 32;
        for (std::size_t n = slots; n > 1; n >>= 1) --shift_;
        size_ = 0;
    }

    void grow() {
        std::vector<Entry> old;
        old.swap(slots_);
        reset(2 * old.size());
        for (const Entry& entry : old) {
            if (entry.first == nullptr) continue;
            freeSlotFor(entry.id) = entry;
            ++size_;
        }
    }

    std::vector<Entry> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 32;
    std::size_t size_ = 0;
};

}  // namespace TUIO
