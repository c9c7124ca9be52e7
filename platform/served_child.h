// For a child that answers many requests in a row (a soak run's worker):
// each answer is written to standard output as a single program would
// write it, then taken back whole so that it can be framed.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Standard output becomes a file in memory; the real output stays open at
// the descriptor returned (-1 when the system refused).
int CaptureStandardOutput();
// What was written to standard output since the last take; it starts
// empty again.
bool TakeCapturedOutput(std::vector<uint8_t>& bytes);
// Processor time from now on, as a child started now would have it.
void LimitProcessorSeconds(double seconds);
// The peak resident set of this process.
uint64_t OwnPeakKilobytes();
// A write to a reader that ended fails instead of ending this process.
void IgnoreBrokenPipes();

}  // namespace platform
