// The first number given to each distinct key, for joining a file's
// corners as they are read: open addressing over a power-of-two table,
// at most half full.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

template <size_t Words>
class FirstSeen {
public:
    using Key = std::array<uint32_t, Words>;

    void Reserve(size_t keys) {
        keys_.reserve(keys);
        numbers_.reserve(keys);
        size_t slots = 1024;
        while (slots < 2 * keys) slots *= 2;
        if (slots > slots_.size()) Rehash(slots);
    }

    // The number the key was first given, or `fresh` after giving it that.
    uint32_t Find(const Key& key, uint32_t fresh) {
        if (2 * (keys_.size() + 1) > slots_.size()) Rehash(std::max<size_t>(1024, 2 * slots_.size()));
        const size_t mask = slots_.size() - 1;
        for (size_t at = Hash(key) & mask;; at = (at + 1) & mask) {
            const uint32_t slot = slots_[at];
            if (slot == 0) {
                slots_[at] = static_cast<uint32_t>(keys_.size() + 1);
                keys_.push_back(key);
                numbers_.push_back(fresh);
                return fresh;
            }
            if (keys_[slot - 1] == key) return numbers_[slot - 1];
        }
    }

private:
    static uint64_t Hash(const Key& key) {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint32_t w : key) h = (h ^ w) * 0xC2B2AE3D27D4EB4Full;
        return h ^ (h >> 29);
    }
    void Rehash(size_t size) {
        std::vector<uint32_t> slots(size, 0);
        for (size_t k = 0; k < keys_.size(); ++k) {
            size_t at = Hash(keys_[k]) & (size - 1);
            while (slots[at]) at = (at + 1) & (size - 1);
            slots[at] = static_cast<uint32_t>(k + 1);
        }
        slots_.swap(slots);
    }

    std::vector<uint32_t> slots_;  // 1 + the key's place in keys_; 0 is free
    std::vector<Key> keys_;
    std::vector<uint32_t> numbers_;
};
