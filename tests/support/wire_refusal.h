// The import child's answer as the parent judges it, for tests that spoil
// one part of a model and look for the reason given.
#pragma once

#include <string>

#include "formats/library_wire.h"

// The model encoded as the child sends it and decoded as the parent reads
// it: the reason it is damage, or "accepted".
std::string WireRefusal(const LibraryModel& model);
