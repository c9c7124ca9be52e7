// The thirty-button control panel. Its current options are the program's
// settings.
#pragma once

#include <array>
#include <cstdint>

#include "raster/modes.h"

struct PanelButton {
    uint16_t state;  // 0 released, 1 pressed
    uint16_t x0, y0, x1, y1;
    char label[11];
    uint8_t optionCount;
    uint8_t current;
    const char (*optionLabels)[5];  // optionCount entries, or null
    uint16_t identifier;
    uint16_t firstKey;
    uint16_t secondKey;
};

// Identifiers, equal to the position in the table (1-based).
enum ButtonId : uint16_t {
    BtnRotary = 1,
    BtnMotionBlur,
    BtnZoomIn,
    BtnZoomOut,
    BtnTexMapping,
    BtnRandomLight,
    BtnDrawModel,
    BtnBumps,
    BtnTexture,
    BtnSaveObject,
    BtnRunStop,
    BtnCurrentSegment,
    BtnDoDisplacement,
    BtnDoTriangulation,
    BtnCurrentObject,
    BtnRandomShadow,
    BtnEditMesh,
    BtnSetTextureArea,
    BtnSetTextureColour,
    BtnDisplacementFactor,
    BtnBezierSurface,
    BtnApproximationTolerance,
    BtnBezierDerives,
    BtnTextureDisplacementWhole,
    BtnSpeed,
    BtnRemoveUnusedVertices,
    BtnLongPipe,
    BtnLongPipeSegments,
    BtnLongPipeBezierBspline,
    BtnLongPipeQuality,
};

// Named options of the settings read most often.
enum RotaryOption : uint8_t { RotaryY = 0, RotaryX = 1, RotaryZ = 2, RotaryCustom = 3 };
enum CurrentObjectOption : uint8_t { CurObjFile = 0, CurObjHeart, CurObjTetrahedron, CurObjRevolution, CurObjPipe, CurObjPipeAndRevolution };

constexpr int PanelButtonCount = 30;
constexpr int PanelWidth = 400;
constexpr int PanelHeight = 250;
// The strip above the view that holds the mode name: the view starts below
// it, and the window is the screen plus it (at every factor of the panel:
// a taller strip comes out of the view).
constexpr int NameStripHeight = 30;

struct Panel {
    std::array<PanelButton, PanelButtonCount> buttons;
    // The table with its start options; "dr. model" offers the modes given.
    explicit Panel(const ModeSet& modes = AllModes);

    PanelButton& button(ButtonId id) { return buttons[id - 1]; }
    const PanelButton& button(ButtonId id) const { return buttons[id - 1]; }
    uint8_t option(ButtonId id) const { return buttons[id - 1].current; }

    // The settings by name, so that no caller compares option numbers.
    bool MotionBlurOn() const { return option(BtnMotionBlur) == 0; }
    bool TextureAreaShown() const { return option(BtnSetTextureArea) == 0; }
    bool TransparentIsWhite() const { return option(BtnSetTextureColour) == 0; }
    bool MeshEditing() const { return option(BtnEditMesh) != 0; }
    bool FullSpeed() const { return option(BtnSpeed) == 1; }
    bool TeasetChosen() const { return option(BtnBezierSurface) != 0; }  // not "main"
    bool TeasetNetsShown() const { return option(BtnBezierDerives) == 0; }
    bool FacingOnly() const { return option(BtnTextureDisplacementWhole) == 1; }
    bool LongPipeEditing() const { return option(BtnLongPipe) == 1; }
    bool LongPipeBspline() const { return option(BtnLongPipeBezierBspline) == 1; }
    bool CustomRotary() const { return option(BtnRotary) == RotaryCustom; }
};


void CycleOption(PanelButton& button);
