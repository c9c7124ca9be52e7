// Open-addressed table keyed on an unordered pair of vertex numbers. The key
// (smaller | larger << 32) cannot be all ones because vertex numbers stay
// below MaxMeshCount, so that marks a free slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PairTable {
public:
    explicit PairTable(size_t expected) {
        int bits = 4;
        while ((size_t{1} << bits) < 2 * expected) ++bits;
        keys_.assign(size_t{1} << bits, Free);
        values_.resize(size_t{1} << bits);
        mask_ = (size_t{1} << bits) - 1;
        shift_ = 64 - bits;
    }

    // The value stored for the pair, or stores `value` for it and returns
    // it when the pair is new. `inserted` tells which.
    uint32_t FindOrInsert(uint32_t a, uint32_t b, uint32_t value, bool& inserted) {
        const uint64_t key = a < b ? (a | static_cast<uint64_t>(b) << 32) : (b | static_cast<uint64_t>(a) << 32);
        // Multiplicative hashing: the top bits of the product are the well mixed ones.
        for (size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);; i = (i + 1) & mask_) {
            if (keys_[i] == key) {
                inserted = false;
                return values_[i];
            }
            if (keys_[i] == Free) {
                keys_[i] = key;
                values_[i] = value;
                inserted = true;
                return value;
            }
        }
    }

    // True when the pair was not in the table yet.
    bool Insert(uint32_t a, uint32_t b) {
        bool inserted = false;
        FindOrInsert(a, b, 0, inserted);
        return inserted;
    }

private:
    static constexpr uint64_t Free = ~uint64_t{0};
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> values_;
    size_t mask_ = 0;
    int shift_ = 0;
};

// The pairs seen so far, without values, grown as they come. A closed mesh
// has about as many edges as vertices and faces together, half its three
// corner pairs a face: a table sized for all of those would be the largest
// thing a load of millions of faces holds.
class PairSet {
public:
    explicit PairSet(size_t expected) { Rehash(SlotsFor(expected)); }

    // True when the pair was not in the set yet.
    bool Insert(uint32_t a, uint32_t b) {
        if (2 * (count_ + 1) > keys_.size()) Rehash(2 * keys_.size());
        const uint64_t key = a < b ? (a | static_cast<uint64_t>(b) << 32) : (b | static_cast<uint64_t>(a) << 32);
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return false;
            if (keys_[i] == Free) {
                keys_[i] = key;
                ++count_;
                return true;
            }
        }
    }

private:
    static constexpr uint64_t Free = ~uint64_t{0};
    static size_t SlotsFor(size_t expected) {
        size_t slots = 16;
        while (slots < 2 * expected) slots *= 2;
        return slots;
    }
    size_t Home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    void Rehash(size_t slots) {
        std::vector<uint64_t> old;
        old.swap(keys_);
        keys_.assign(slots, Free);
        mask_ = slots - 1;
        shift_ = 64;
        for (size_t s = slots; s > 1; s >>= 1) --shift_;
        for (uint64_t key : old) {
            if (key == Free) continue;
            size_t i = Home(key);
            while (keys_[i] != Free) i = (i + 1) & mask_;
            keys_[i] = key;
        }
    }

    std::vector<uint64_t> keys_;
    size_t count_ = 0;
    size_t mask_ = 0;
    int shift_ = 0;
};
