// The instruction sets of the span fillers. Every path draws the same
// pixels; the scalar one is the plain statement of the rules, and Best is
// the widest this processor runs, decided once.
#pragma once

#include <cstdint>

enum class SpanPath : uint8_t { Best, Scalar, Sse41, Avx2 };

bool SpanPathAvailable(SpanPath path);
SpanPath FastestSpanPath();
inline SpanPath ResolveSpanPath(SpanPath path) { return path == SpanPath::Best ? FastestSpanPath() : path; }
