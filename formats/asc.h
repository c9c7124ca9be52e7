// 3D Studio ASCII objects. The writer makes the text this program saves;
// the reader finds the counts, coordinates and indices of the first object
// by their keywords, so that it also takes other programs' exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "mesh/mesh.h"

// The counts of the first object. False when the text lacks them or either
// is 0 or above MaxMeshCount, with the reason in plain words when one is asked for.
bool CountAsc(const uint8_t* buffer, size_t size, uint32_t& vertices, uint32_t& faces, std::string* reason = nullptr);
// Writes VertexArray and FaceArray, with room for CountAsc's counts, and
// sets the counts. False, with nothing in the arrays to be trusted, when a
// keyword, letter or number is missing, an index names no vertex or a
// coordinate is not finite.
bool FillAsc(const uint8_t* buffer, size_t size, Mesh& mesh, std::string* reason = nullptr);

// The decimal digits of value.
void FormatUnsigned(uint32_t value, std::string& out);
// A coordinate after its label: two blanks or a blank and a minus, then
// the magnitude with up to six truncated fraction digits. False for a value
// that is not finite, which has no text.
bool FormatCoordinate(float value, std::string& out);
// The whole file. False when a coordinate is not finite or memory runs out.
bool AscText(std::span<const Vec3> positions, std::span<const Face> faces, std::string& text);

// Replaces the file at path only once the new text is complete on disk;
// a failure says why in plain words when a reason is asked for.
bool WriteAsc(const std::string& path, std::span<const Vec3> positions, std::span<const Face> faces,
              std::string* reason = nullptr);
