// What the editors and builders keep from one command or drag to the next.
// Each owns one record here; the commands and the window procedure pass
// the record to the editor's routines.
#pragma once

#include <cstdint>

#include "mesh/vecmath.h"
#include "modelling/long_pipe.h"
#include "modelling/mesh_edit.h"

struct DisplacementSettings {
    // Set by "dsp factor" and "set t. col"; the divisor starts at a value
    // none of the options gives.
    int32_t DisplaceDivisor = 5800;
    uint32_t TransparentColour = 0x00FFFFFF;
};

// A drag of mesh elements or of the long pipe's control points, from the
// press that picked them to the release.
struct MeshEditor {
    EditSelection selection;
    bool onPipe = false;             // the press picked control points of the long pipe
    uint32_t EditPressPosition = 0;  // view positions, x in the low half
    uint32_t EditDragPosition = 0;
    // The rotation of the last frame and its copy scaled by the view scale
    // (of the long-pipe view while that is shown): subdivision and the
    // release undo them.
    Matrix3 rotation = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    Matrix3 scaled = {{1, 0, 0, 0, 1, 0, 0, 0, 1}};

    // Drag less press, per signed 16-bit half.
    float DragX() const { return static_cast<int16_t>(EditDragPosition) - static_cast<int16_t>(EditPressPosition); }
    float DragY() const {
        return static_cast<int16_t>(EditDragPosition >> 16) - static_cast<int16_t>(EditPressPosition >> 16);
    }
};

// A drag that began in the profile editor's area: a handle, or the turn of
// the current segment outside it.
struct ProfileDrag {
    int32_t ProfileDragActive = 0;
    int32_t ProfileDragHandle = 0;
    uint8_t SegmentDragArmed = 0;
};

struct Editors {
    DisplacementSettings displacement;
    LongPipe longPipe;
    MeshEditor meshEdit;
    ProfileDrag profile;
};
