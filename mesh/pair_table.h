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
