/*
 * Sets up the control panel's thirty buttons and steps a button to its next option. The
 * constructor fills the table through Make, which takes the rectangle in panel pixels, the texts,
 * the start option and the key codes of one button. Settings are read back as the option number in
 * current, so the order of texts in a label table is part of their meaning.
 */
#include "app/panel.h"

namespace {

// Each text is four characters, padded with blanks, plus the terminating NUL; its index is the
// option number.
const char RotaryLabels[][5] = {"y   ", "x   ", "z   ", "cust"};
// Option 0 is on, so a start option of 1 in the table means off.
const char OnOffLabels[][5] = {"on  ", "off "};
const char MappingLabels[][5] = {"p.xy", "p.xz", "p.yz", "sph."};
const char BumpsLabels[][5] = {"rand", "tex "};
const char TextureLabels[][5] = {"str.", "xor ", "none"};
const char RunLabels[][5] = {"stop", "run "};
const char ObjectLabels[][5] = {"file", "hrt ", "tetr", "r.s.", "pipe", "r.sp"};
const char EditLabels[][5] = {"off ", "vert", "face", "edge"};
const char ColourLabels[][5] = {"whit", "blck"};
// The text is one above the option number: "set ap tol" starts at option 1 and shows "2".
const char NumberLabels[][5] = {"1   ", "2   ", "3   ", "4   "};
const char BezierLabels[][5] = {"main", "pot ", "cup ", "spoo"};
const char WholeLabels[][5] = {"whol", "posi"};
const char SpeedLabels[][5] = {"idle", "full"};
const char PipeLabels[][5] = {"off ", "edit", "calc"};
const char SegmentLabels[][5] = {" 2  ", " 4  ", " 8  ", " 11 "};
const char PathLabels[][5] = {"Bezr", "Bspl"};

PanelButton Make(uint16_t id, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, const char* label, uint8_t count,
                 uint8_t start, const char (*labels)[5], uint16_t key, uint16_t key2 = 0) {
    PanelButton b{};
    b.x0 = x0;
    b.y0 = y0;
    b.x1 = x1;
    b.y1 = y1;
    // Exactly ten characters are read, so a shorter label has to be padded with blanks.
    for (int i = 0; i < 10; ++i) b.label[i] = label[i];
    b.label[10] = 0;
    b.optionCount = count;
    b.current = start;
    b.optionLabels = labels;
    b.identifier = id;
    b.firstKey = key;
    b.secondKey = key2;
    return b;
}

}  // namespace

// Rows stand in identifier order because button() indexes with id - 1: identifier 7 must be at
// position 6. Some rows share a key code, such as 0x46 in rows 20 and 24, so a code alone does not
// name one button.
Panel::Panel(const ModeSet& modes)
    : buttons{{
          Make(1, 2, 2, 85, 20, "rotary    ", 4, 0, RotaryLabels, 0x7B),
          Make(2, 2, 22, 85, 40, "mot. blur ", 2, 1, OnOffLabels, 0x70),
          Make(3, 2, 42, 85, 60, "zoom in   ", 2, 0, nullptr, 0x72, 0x6B),
          Make(4, 2, 62, 85, 80, "zoom out  ", 2, 0, nullptr, 0x73, 0x6D),
          Make(5, 2, 82, 85, 100, "tex. mapp.", 4, 0, MappingLabels, 0x74),
          Make(6, 2, 102, 85, 120, "ran. light", 2, 0, nullptr, 0x09),
          Make(7, 2, 122, 85, 140, "dr. model ", static_cast<uint8_t>(modes.Count()),
               static_cast<uint8_t>(modes.start), nullptr, 0x20),
          Make(8, 2, 142, 85, 160, "bumps     ", 2, 0, BumpsLabels, 0x75),
          Make(9, 2, 162, 85, 180, "texture   ", 3, 0, TextureLabels, 0x76),
          Make(10, 2, 182, 85, 200, "save obj. ", 2, 0, nullptr, 0x77),
          Make(11, 2, 202, 85, 220, "run / stop", 2, 1, RunLabels, 0x7A),
          Make(12, 2, 222, 85, 240, "cur.segm. ", 2, 0, nullptr, 0x78),
          Make(13, 130, 2, 212, 20, "do displ. ", 2, 0, nullptr, 0x44),
          Make(14, 130, 22, 212, 40, "do triang.", 2, 0, nullptr, 0x54),
          Make(15, 130, 42, 212, 60, "cur object", 6, 0, ObjectLabels, 0x71),
          Make(16, 130, 62, 212, 80, "rand. shd.", 255, 0, nullptr, 0x55),
          Make(17, 130, 82, 212, 100, "edit mesh.", 4, 0, EditLabels, 0x56),
          Make(18, 130, 102, 212, 120, "set t.area", 2, 1, OnOffLabels, 0x57),
          Make(19, 130, 122, 212, 140, "set t. col", 2, 0, ColourLabels, 0x43),
          Make(20, 130, 142, 212, 160, "dsp factor", 4, 0, NumberLabels, 0x46),
          Make(21, 130, 162, 212, 180, "bezier sr.", 4, 0, BezierLabels, 0x42),
          Make(22, 130, 182, 212, 200, "set ap tol", 3, 1, NumberLabels, 0x41),
          Make(23, 130, 202, 212, 220, "b. derives", 2, 1, OnOffLabels, 0x45),
          Make(24, 130, 222, 212, 240, "t&d wh|pos", 2, 0, WholeLabels, 0x46),
          Make(25, 258, 2, 340, 20, "speed     ", 2, 0, SpeedLabels, 0x47),
          Make(26, 258, 22, 340, 40, "rm unu ver", 2, 0, nullptr, 0x48),
          Make(27, 258, 42, 340, 60, "Long pipe ", 3, 0, PipeLabels, 0x48),
          Make(28, 258, 62, 340, 80, "Lp segs cn", 4, 2, SegmentLabels, 0x49),
          Make(29, 258, 82, 340, 100, "Lp Bez/Bsp", 2, 0, PathLabels, 0x49),
          Make(30, 258, 102, 340, 120, "Lp quality", 4, 0, NumberLabels, 0x49),
      }} {}

// current must be below optionCount on entry, since the wrap tests for equality only: with 4
// options, 3 becomes 4 and then 0.
void CycleOption(PanelButton& button) {
    button.current = static_cast<uint8_t>(button.current + 1);
    if (button.current == button.optionCount) button.current = 0;
}
