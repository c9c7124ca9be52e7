// What the editors and builders keep from one command or drag to the next.
// Each owns one record here; the commands and the window procedure pass
// the record to the editor's routines.
#pragma once

#include <cstdint>

#include "modelling/long_pipe.h"
#include "modelling/mesh_edit.h"
#include "modelling/profile.h"
#include "modelling/swept.h"
#include "modelling/teaset.h"

struct DisplacementSettings {
    // Set by "dsp factor" and "set t. col"; the divisor starts at a value
    // none of the options gives.
    int32_t DisplaceDivisor = 5800;
    uint32_t TransparentColour = 0x00FFFFFF;
};

struct Editors {
    DisplacementSettings displacement;
    LongPipe longPipe;
    MeshEditor meshEdit;
    ProfileDrag profile;
    ProfileEditor profileEditor;
    SweptSurfaces swept;
    Teaset teaset;
};
