/*
 * Round-trips a model through the wire encoding; any status other than Damaged comes back as
 * "accepted".
 */
#include "tests/support/wire_refusal.h"

#include <cstdint>
#include <vector>

std::string WireRefusal(const LibraryModel& model) {
    const std::vector<uint8_t> bytes = EncodeLibraryModel(model);
    LibraryModel out;
    std::string why;
    return DecodeLibraryModel(bytes.data(), bytes.size(), out, why) == WireStatus::Damaged ? why : "accepted";
}
