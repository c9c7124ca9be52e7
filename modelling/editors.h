// What the editors and builders keep from one command or drag to the next.
// Each owns one record here; the commands and the window procedure pass
// the record to the editor's routines.
#pragma once

#include <cstdint>

#include "modelling/profile.h"
#include "modelling/swept.h"
#include "modelling/teaset.h"

struct DisplacementSettings {
    // Set by "dsp factor" and "set t. col"; the divisor starts at a value
    // none of the options gives.
    int32_t DisplaceDivisor = 5800;
    uint32_t TransparentColour = 0x00FFFFFF;
};

struct LongPipeSettings {
    // Samples per segment, set by "Lp quality"; starts at a value its first
    // option does not give.
    int32_t PipeSamples = 12;
};

struct Editors {
    DisplacementSettings displacement;
    LongPipeSettings longPipe;
    ProfileDrag profile;
    ProfileEditor profileEditor;
    SweptSurfaces swept;
    Teaset teaset;
};
