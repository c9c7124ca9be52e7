/*
 * Holds the program's help as lists of terms and texts and lays them out for different readers.
 * HelpSections gathers the shared sections; HelpText wraps them for a terminal, ManPage writes
 * them as troff and adds events, files and examples, and KeyListLines picks the keys, buttons and
 * mouse actions at a width given by its caller. The button entries are built from a Panel, so
 * keys, labels and option names follow its table, while the descriptions are looked up by
 * identifier. ButtonHelpLine takes one of those entries by its position.
 */
#include "app/help.h"

#include <algorithm>

#include "app/panel.h"
#include "app/view.h"
#include "platform/platform.h"

namespace {

// The width of the --help text in columns, indent included.
constexpr size_t Width = 79;
// The column where an entry's text begins in --help; the term has to fit before it or gets a line
// of its own.
constexpr size_t TermColumn = 22;

const char* const Usage = "usage: quorvane [options] [OBJECT_FILE]";
// Counts as the text spells them, up to ninety-nine.
std::string NumberWord(int n) {
    // Zero reads as "no", so that it fits in front of a noun.
    static const char* const Ones[] = {"no",      "one",     "two",       "three",    "four",
                                       "five",    "six",     "seven",     "eight",    "nine",
                                       "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                       "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    // The first two places are empty because numbers below 20 are answered from Ones.
    static const char* const Tens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
    // The number must lie from 0 to 99, the range the two tables cover.
    if (n < 20) return Ones[n];
    // For 42, Tens[4] gives "forty" and the remainder adds "-two"; 30 has no remainder and stays
    // "thirty".
    return std::string(Tens[n / 10]) + (n % 10 ? std::string("-") + Ones[n % 10] : "");
}

// Used by both HelpText and ManPage, so the opening reads the same in each. The number of modes
// comes from the set passed in.
std::string Summary(const ModeSet& modes) {
    return "Quorvane shows a 3D object spinning in " + NumberWord(modes.Count()) +
           " shading modes, rasterised on the processor, and builds and changes objects of its own. Everything is "
           "driven from the thirty-button panel at the top right, from the keys below and from mouse drags.";
}

// Mode names may be padded with blanks, which would show inside the quotes. For a name of blanks
// alone, npos + 1 wraps to 0 and the whole name is erased.
std::string TrimmedName(const ModeRecord& mode) {
    std::string name = mode.name;
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// The entries are printed in this order. The mode numbers, the largest UI scale and the screen
// needed for scale 2 are worked out from the code's own values; the other limits are plain text
// and have to be changed here by hand. Modes count from 0, so the highest number shown is the
// count less one.
std::vector<HelpEntry> Options(const ModeSet& modes) {
    return {
        {"OBJECT_FILE", "the object to show: a .3ds or .asc file, or an OBJ, STL, PLY, glTF or other file of the mesh "
                        "library; without it the open-file dialog asks for one"},
        {"--screen WxH", "the screen size the layout is derived from, at least 640x520 (default: the desktop's "
                         "usable area less the window's decorations and the 30-row strip above the view, so that "
                         "the whole window is on screen; headless 1920x1080)"},
        {"--headless", "no window: the --answer paths answer the file dialogs and messages go to standard error"},
        {"--mode N", "start with \"dr. model\" at shading mode N, 0 to " + std::to_string(modes.Count() - 1) +
                         " (default " + std::to_string(static_cast<int>(modes.start)) + ", \"" +
                         TrimmedName(modes[static_cast<int>(modes.start)]) + "\")"},
        {"--ui-scale N", "draw the panel, the profile editor, the mode name, the message strip and the key list N "
                         "times as large, each pixel an N x N block, 1 to " + std::to_string(MaxUiScale) +
                         "; the view gives up the room, and above 1 the screen must hold the panel and the editor "
                         "under it (" + std::to_string(MinScreenWidth(2)) + "x" + std::to_string(MinScreenHeight(2)) +
                         " for 2; default: 2 on a display at least 2560 pixels wide or of at least 192 dpi where "
                         "the screen holds it, else 1; headless 1)"},
        {"--frames N", "end through the normal exit path after N passes of the frame loop"},
        {"--events FILE", "scripted input, one event a line (listed under EVENTS in the man page)"},
        {"--answer PATH", "answer the next open-file dialog with PATH (repeatable, in order; none left is a cancel)"},
        {"--seed N", "a deterministic time-stamp counter from N, 0 to 18446744073709551615: a run with the same "
                     "seed and input is repeatable"},
        {"--screenshot FILE", "write the whole client area when the program ends, as PNG: the name must end in .png"},
        {"--export FILE", "write the object to FILE by its extension (.obj, .stl, .ply, .gltf, .glb, .3ds, .asc) and exit, "
                          "without a window: a loaded file keeps its own coordinates; with --events the script runs "
                          "first and the object it leaves is written"},
        {"--messages", "headless pictures (--screenshot, shot) show the message strip beside the mode name, as "
                       "the window does: what the last action did, and \"? for keys\" until the first key"},
        {"--info", "load, rebuild, print \"vertices V faces F edges E\" and exit (no window)"},
        {"--bench", "with --frames K: draw K frames after a short warm-up and print \"mode N: median X.XXX ms per "
                    "frame (K frames)\", the median of presenting them and the passes of the frame loop a second"},
        {"--workers N", "N threads draw each frame, 1 to 64, each taking tiles of the view in turn (in the "
                        "triangle modes up to 64 rows by as many columns as give each thread a few of those the object "
                        "covers; in the others, bands of 32 rows, or 12 to 24 beyond 8 threads; default: one per "
                        "processor the program may use, at most 16); "
                        "--workers fixed draws with the two halves or four quarters of the view that each mode "
                        "names, for comparisons"},
        {"--up AXIS", "the object's axis that points up the screen: +y, -y, +z, -z, +x or -x; the object is "
                      "turned once, before it is fitted to the view, and \"rotary\" y turns it about that axis "
                      "(default: +y for glTF, GLB, Collada and FBX, as their formats say; any other file as its "
                      "coordinates are, which is -y; K cycles the six)"},
        {"--import-memory MB", "the address space the mesh library may use for one file, 64 to 16777216 (default "
                               "4096 or half the machine's memory, whichever is smaller); past it the file is refused"},
        {"--import-timeout S", "the seconds the mesh library may take for one file, 1 to 86400 (default 20); past "
                               "them the file is refused"},
        {"--list-modes", "print \"N name\" for every shading mode and exit"},
        {"--help, -h", "this text"},
        {"--version", "the version"},
    };
}

// What each button does, by identifier; its options come from the table.
const char* const ButtonTexts[PanelButtonCount + 1] = {
    nullptr,
    "the axis the object turns about; cust: a left drag in the view turns it instead (such a drag also "
    "switches to cust)",
    "motion blur: each frame fades the last one instead of clearing it",
    "draw the object 1.2 times larger (the mouse wheel towards the screen does the same)",
    "draw the object 0.8 times as large (a notch of the mouse wheel towards you presses it too, but divides by "
    "1.2, so that notches in and out cancel)",
    "how the texture is laid on: planar along x-y, x-z or y-z, or spherical",
    "new random lights",
    nullptr,  // "dr. model": ButtonText, from the mode table
    "the bump map from noise or from the texture",
    "the texture: stripes, an xor pattern or plain white (X loads a picture instead)",
    "write the object as shown to object.asc and object.3ds in the current directory",
    "stop or run the turning",
    "with r.s., pipe or r.sp: the other profile segment, the one that a drag beside the profile editor turns",
    "push the vertices out along their normals by the brightness of the texture under them",
    "split each triangle with a corner inside the texture area into four (while the result fits 16,777,215 vertices and faces)",
    "the object: the file, a heart, a tetrahedron, a surface of revolution, a pipe, or both of the last two, "
    "shaped in the profile editor at the bottom right",
    "a new random spot light and shadow plane for the shadow mode (0)",
    "drag vertices, faces or edges of the object by their handles in the view; the object stops turning",
    "show the texture area, the rectangle that \"do triang.\" works in, and let its corners be dragged",
    "the texture colour, white or black, that \"do displ.\" leaves flat",
    "the strength of \"do displ.\", from 1 (strongest) to 4",
    "the Bezier teapot, teacup or teaspoon; main: back to the object of \"cur object\"",
    "how close the points of neighbouring Bezier patches must be to be joined when a set is built",
    "show the control nets of the Bezier set",
    "whether \"do displ.\" and \"do triang.\" act on the whole object or only where it faces you",
    "full: no pause of 3 ms between frames",
    "remove the vertices that no triangle uses",
    "edit: the long pipe's path in a view of its own (a left drag moves its control points, a right drag turns "
    "it); calc: build the tube along that path",
    "the number of segments of the long pipe; its control points are set anew",
    "the long pipe's path: Bezier or B-spline",
    "samples per segment of the long pipe: 4, 8, 12 or 16",
};

std::string ButtonText(const PanelButton& b, const ModeSet& modes) {
    // Has to come before the lookup: this button's place in ButtonTexts is null, and a std::string
    // must not be made from a null pointer. Place 0 is null too, as identifiers start at 1.
    if (b.identifier == BtnDrawModel)
        return "the next of the " + std::to_string(modes.Count()) + " shading modes; its name is shown above the view";
    return ButtonTexts[b.identifier];
}

std::string KeyName(uint16_t key) {
    switch (key) {
        case platform::KeyTab: return "Tab";
        case platform::KeySpace: return "Space";
        case platform::KeyEscape: return "Escape";
        case platform::KeyHome: return "Home";
        case platform::KeyAdd: return "keypad +";
        case platform::KeySubtract: return "keypad -";
        default: break;
    }
    // The twelve function keys have consecutive codes, so KeyF1 + 4 gives "F5".
    if (key >= platform::KeyF1 && key < platform::KeyF1 + 12) return "F" + std::to_string(key - platform::KeyF1 + 1);
    // Any other code is taken as the character itself, 'X' giving "X". A key that is not a
    // printable character therefore needs a case above.
    return std::string(1, static_cast<char>(key));
}

// Strips blanks at both ends, so that padded labels and option names can stand inside quotes and
// lists.
std::string Trimmed(const char* text) {
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // On an empty string the search gives npos, which substr would answer with an exception; the
    // smaller of it and the size gives an empty result instead.
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// The first button in table order that a key reaches; only it acts.
const PanelButton* Owner(const Panel& panel, uint16_t key) {
    // A second key of 0 means that there is none and must not match. The first key needs no such
    // test, because ButtonEntries passes over 0 before it asks.
    for (const PanelButton& b : panel.buttons)
        if (b.firstKey == key || (b.secondKey != 0 && b.secondKey == key)) return &b;
    // Not reached from ButtonEntries, where the button that has the key matches at the latest.
    return nullptr;
}

// Makes one entry for each button, in table order. ButtonHelpLine depends on both: it finds a
// button's entry at its identifier less one, so no button may be left out or moved.
std::vector<HelpEntry> ButtonEntries(const ModeSet& modes) {
    // A panel made for this purpose, so the text describes the table and not the state of the
    // panel in use.
    const Panel panel(modes);
    std::vector<HelpEntry> entries;
    for (const PanelButton& b : panel.buttons) {
        // Collects the keys that work for this button apart from a note on a key that an earlier
        // button takes.
        std::string keys, shadowed;
        for (uint16_t key : {b.firstKey, b.secondKey}) {
            if (key == 0) continue;
            const PanelButton* owner = Owner(panel, key);
            // A key shared by two buttons belongs to the first in the table. The first lists it as
            // its own; the second gets a note such as (X reaches "label" first), so the reader
            // learns why pressing it does something else.
            if (owner == &b)
                keys += (keys.empty() ? "" : ", ") + KeyName(key);
            else
                shadowed = " (" + KeyName(key) + " reaches \"" + Trimmed(owner->label) + "\" first)";
        }
        std::string text = "\"" + Trimmed(b.label) + "\"";
        // Buttons without option labels get no brackets. With them the text reads "label" (first,
        // second): description.
        if (b.optionLabels) {
            text += " (";
            for (int i = 0; i < b.optionCount; ++i) text += (i ? ", " : "") + Trimmed(b.optionLabels[i]);
            text += ")";
        }
        text += ": " + ButtonText(b, modes) + shadowed;
        // ButtonHelpLine compares the term with this exact "(no key)", so the two spellings must
        // stay the same.
        entries.push_back({keys.empty() ? "(no key)" : keys, text});
    }
    return entries;
}

// Written by hand, unlike the button entries, so a changed shortcut has to be changed here as
// well. These entries also appear in the key list shown over the view.
std::vector<HelpEntry> OtherKeys() {
    return {
        {"?, F10", "show these keys, buttons and mouse actions over the view, until the next key or click"},
        {"Escape", "quit"},
        {"X", "load a texture chosen in the file dialog: a PNG, JPEG or BMP picture of any size, scaled to "
              "512 x 512, or a RAW file (512 x 512 pixels of blue, green, red)"},
        {"O", "open another object file in the file dialog; it replaces the file that \"cur object\" \"file\" "
              "rebuilds from"},
        {"R", "read the current object file again, as another program may have changed it; the view stays as "
              "it is"},
        {"M", "with a model that brings its own texture and texture coordinates: switch between them and the "
              "program's texture and mapping (F5, F7 and X act on the program's and show it)"},
        {"K", "turn the object file so that the next of its axes +y, -y, +z, -z, +x, -x points up the screen "
              "(as --up does)"},
        {"Home", "put the view back: the start zoom and angles, and the texture as it was before it was "
                 "scrolled (an object opened with O or a drop starts with the start zoom and angles too)"},
        {"P", "write the window to quorvane-YYYYMMDD-HHMMSS.png in the current directory"},
        {"S", "beside \"save obj.\": write the object to object.obj, object.stl, object.ply and object.gltf in "
              "the current directory, for other programs"},
        {"Ctrl+Z", "undo the last change to the object: a displacement, a subdivision, \"rm unu ver\", a drag "
                   "of a vertex, face, edge, segment or profile point, a long-pipe calc, a turn to another up axis "
                   "(K), the switch between the model's own texture and the program's (M), or another object "
                   "(\"cur object\", \"bezier sr.\", O, a drop, R); the 64 newest changes, at most 512 MB of "
                   "them, are kept"},
        {"Ctrl+Shift+Z, Ctrl+Y", "redo what was undone"},
    };
}

// The drags run from the particular to the general, since the later ones say "anywhere else" and
// "otherwise". Two entries share the term "left drag a point"; that is fine because entries are
// kept as a list and are not looked up by term.
std::vector<HelpEntry> MouseActions() {
    return {
        {"click a button", "press it; when it is released over the same button its option advances and its "
                           "command runs"},
        {"hover a button", "half a second over a panel button shows what it does beside the panel"},
        {"wheel", "one notch towards the screen is one \"zoom in\" (1.2 times larger), one towards you one "
                  "\"zoom out\" that divides by 1.2, so that notches cancel"},
        {"left drag a handle", "with \"edit mesh.\" on: move that vertex, face or edge to the pointer (a "
                               "release outside the view drops the drag)"},
        {"left drag a corner", "with \"set t.area\" on: move that corner of the texture area"},
        {"left drag a point", "with \"Long pipe\" on edit: move that control point of the pipe's path"},
        {"left drag a point", "while the surface that \"cur object\" on r.s., pipe or r.sp swept is shown: move a "
                              "point of the profile curve or one of its two axis handles in the profile editor "
                              "(bottom right)"},
        {"left drag in view", "anywhere else in the view: turn the object (\"rotary\" goes to cust if it was not "
                              "there)"},
        {"left drag elsewhere", "otherwise, while that swept surface is shown: turn the current profile segment"},
        {"right drag", "scroll the texture; with \"Long pipe\" on edit: turn the view"},
        {"drop a file", "dropped on the window, an object file opens as with O"},
    };
}

// The numbers are those of ExitStatus in app.cpp: 0 for ExitOk, 1 for ExitStartup, 2 for
// ExitUsage. A change to one needs the same change in the other.
std::vector<HelpEntry> ExitStatuses() {
    return {
        {"0", "normally; also when the file dialog is cancelled and when SIGTERM or SIGINT (Ctrl+C) ends the "
              "program"},
        {"1", "start-up failed: out of memory, no window, or a refused object file (the reason is on standard "
              "error)"},
        {"2", "bad usage, or no object file given and no dialog to ask with"},
    };
}

// Printed by ManPage alone; the --events entry of --help sends the reader there.
const char* const EventsIntro =
    "An --events file holds one event a line; # starts a comment, blank lines are passed over. The events go "
    "through the same queue as real input, one per pass of the frame loop; a headless run without --frames ends "
    "when they are used up. A bad line stops the program before it starts, with status 2 and \"quorvane: FILE: "
    "line N: what\".";

// The script commands, for the man page only. The forms given here have to agree with what
// ParseEventScript accepts, as nothing ties the two together.
std::vector<HelpEntry> EventEntries() {
    return {
        {"key NAME", "a key press: F1 to F12, Tab, Space, Escape, Up, KP_Add, KP_Subtract, A to Z, or ? (the help "
                     "key)"},
        {"down X Y", "the left button pressed at client position (X, Y), whole numbers from -32768 to 32767"},
        {"up X Y", "the left button released there"},
        {"move X Y", "the pointer moved there"},
        {"rdown X Y", "the right button pressed there; rup X Y releases it"},
        {"wheel N", "N notches of the mouse wheel, -100 to 100, positive towards the screen"},
        {"frames N", "N passes without input"},
        {"shot PATH", "write the client area as PNG now"},
        {"drop PATH", "a file dropped on the window: the rest of the line, blanks and all"},
        {"info", "print \"vertices V faces F edges E\" of the current object on standard output now"},
        {"undo", "take back the last change to the object, as Ctrl+Z; redo gives it again"},
        {"quit", "close the window"},
    };
}

// Introduces the FILES section of the man page, which --help does not have.
const char* const FilesIntro = "Every file the program writes; each is first written to a temporary file beside "
                               "it and renamed over the old one only when complete.";

// Names that the program chooses itself stand here beside those given by an option, so a new
// output file needs an entry.
std::vector<HelpEntry> WrittenFiles() {
    return {
        {"object.asc, object.3ds", "\"save obj.\" (F8): the object as shown, in the current directory"},
        {"object.obj, object.stl, object.ply, object.gltf", "S: the object for other programs, in the current "
                                                            "directory"},
        {"quorvane-YYYYMMDD-HHMMSS.png", "P: the window, in the current directory; a second picture in the same "
                                         "second gets -2, -3 and so on before .png"},
        {"FILE of --screenshot, PATH of shot", "the client area as PNG"},
        {"FILE of --export", "the object in the format of its extension"},
    };
}

// The term is the command line and the text says what it does. The doubled backslash in the printf
// example puts a backslash and an n into the string, not a line break, and Roff then escapes that
// backslash so that the page shows it.
std::vector<HelpEntry> Examples() {
    return {
        {"quorvane model.obj", "show a model in the window; ? lists the keys"},
        {"quorvane --export model.stl model.obj", "convert without a window"},
        {"printf 'key F2\\n' > heart.ev; quorvane --export heart.stl --events heart.ev",
         "write the built-in heart: the script runs on the start-up object"},
        {"quorvane --headless --mode 5 --events ev --screenshot shot.png model.3ds",
         "a picture without a display, after the events of ev"},
    };
}

// Appends text to out, broken at blanks, each line ended with a newline. The caller has already
// filled the first line up to column; later lines get indent blanks. Empty text appends nothing,
// not even a newline. The width must be greater than both column and indent, since the room is an
// unsigned difference: 79 less 22 leaves 57 characters.
void Wrap(std::string& out, const std::string& text, size_t indent, size_t column, size_t width = Width) {
    size_t start = 0;
    while (start < text.size()) {
        size_t room = width - column;
        size_t end = text.size();
        if (end - start > room) {
            // Searching from start + room lets a line fill the room exactly: with room 7, "aaa bbb
            // ccc" has a blank at position 7 and gives "aaa bbb".
            end = text.rfind(' ', start + room);
            // No blank within the room means that the word is longer than the line. It is kept
            // whole and runs over the edge up to the next blank, so paths and option names are not
            // cut.
            if (end == std::string::npos || end <= start) end = text.find(' ', start + room);
            if (end == std::string::npos) end = text.size();
        }
        out += text.substr(start, end - start) + "\n";
        // Steps over the blank where the line was broken. After the last line this passes the end
        // of the text, and the loop stops.
        start = end + 1;
        // The indent is added only when another line follows, so the output does not end in stray
        // blanks.
        if (start < text.size()) out += std::string(indent, ' ');
        // From the second line on, the indent is all that stands before the text.
        column = indent;
    }
}

// Troff takes a backslash, and a line that starts with "." or "'", as its own.
std::string Roff(const std::string& text) {
    std::string out;
    // A hyphen is written as \- because troff may print a plain one as a typographic hyphen, which
    // cannot be searched for or pasted as an option: "--up" becomes "\-\-up".
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Testing the first character is enough, since each text is written as a single line. The \&
    // prints nothing but keeps the dot or quote from opening a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// Changes the ASCII letters a to z and leaves other characters as they are, whatever the locale;
// used for the section headings of the man page.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

// The sections that --help and the man page share, in printing order. KeyListLines picks its
// sections by these titles, so a new title must be changed there too. An empty intro is left out
// by both layouts.
std::vector<HelpSection> HelpSections(const ModeSet& modes) {
    return {
        {"Options", "--option=value works as well as --option value; -- ends the options.", Options(modes)},
        {"Keys and panel buttons",
         "A key presses its panel button, like a click: the option shown beside the button advances and the "
         "button's command runs.",
         ButtonEntries(modes)},
        {"Other keys", "", OtherKeys()},
        {"Mouse", "", MouseActions()},
        {"Exit status", "", ExitStatuses()},
    };
}

std::string HelpText(const ModeSet& modes) {
    std::string out = std::string(Usage) + "\n";
    Wrap(out, Summary(modes), 0, 0);
    for (const HelpSection& section : HelpSections(modes)) {
        out += "\n" + section.title + ":\n";
        if (!section.intro.empty()) Wrap(out, section.intro, 0, 0);
        for (const HelpEntry& e : section.entries) {
            std::string line = "  " + e.term;
            // Two blanks must remain between term and text. With the two in front, a term of 18
            // characters still fits, 2 + 18 + 2 = 22, as "--import-memory MB" does; "left drag
            // elsewhere" has 19 and gets its own line.
            if (line.size() + 2 > TermColumn) {
                out += line + "\n";
                line.clear();
            }
            // Pads a short term to the text column, or makes a blank indent when the term has just
            // been given its own line.
            line.resize(TermColumn, ' ');
            out += line;
            Wrap(out, e.text, TermColumn, TermColumn);
        }
    }
    return out;
}

// Writes the page as troff source. Texts and terms go through Roff, while the requests themselves
// are added as they are, since escaping them would turn them into text.
std::string ManPage(const ModeSet& modes) {
    // Unhyphenated and ragged, so that every phrase can be found as written.
    std::string out = ".TH QUORVANE 1\n.nh\n.ad l\n.SH NAME\nquorvane \\- software 3D renderer and small modeller\n";
    out += ".SH SYNOPSIS\n.B quorvane\n[options] [OBJECT_FILE]\n.SH DESCRIPTION\n" + Roff(Summary(modes)) + "\n";
    for (const HelpSection& section : HelpSections(modes)) {
        out += ".SH " + Upper(section.title) + "\n";
        if (!section.intro.empty()) out += Roff(section.intro) + "\n";
        // After .TP the next line is the tag, here the term in bold, and the line after it is the
        // indented text. Each entry must therefore give exactly these lines in this order.
        for (const HelpEntry& e : section.entries) out += ".TP\n.B " + Roff(e.term) + "\n" + Roff(e.text) + "\n";
    }
    // Events, files and examples are added here and not in HelpSections, which keeps --help
    // shorter.
    out += ".SH EVENTS\n" + Roff(EventsIntro) + "\n";
    for (const HelpEntry& e : EventEntries()) out += ".TP\n.B " + Roff(e.term) + "\n" + Roff(e.text) + "\n";
    out += ".SH FILES\n" + Roff(FilesIntro) + "\n";
    for (const HelpEntry& e : WrittenFiles()) out += ".TP\n.B " + Roff(e.term) + "\n" + Roff(e.text) + "\n";
    out += ".SH EXAMPLES\n";
    for (const HelpEntry& e : Examples()) out += ".TP\n.B " + Roff(e.term) + "\n" + Roff(e.text) + "\n";
    out += ".SH SEE ALSO\n.BR zenity (1),\n.BR kdialog (1),\n.BR Xvfb (1)\n";
    return out;
}

// Returns the key list as separate lines, without newlines, for drawing over the view. The columns
// must be more than the 14 that the terms take, as Wrap requires.
std::vector<std::string> KeyListLines(size_t columns) {
    constexpr size_t Term = 14;
    std::vector<std::string> lines;
    for (const HelpSection& section : HelpSections()) {
        // Options and exit statuses are of no use once the program runs, so only the three
        // sections about input are kept.
        if (section.title != "Keys and panel buttons" && section.title != "Other keys" && section.title != "Mouse")
            continue;
        // An empty line separates two sections; the first gets none before it.
        if (!lines.empty()) lines.emplace_back();
        lines.push_back(section.title + ":");
        for (const HelpEntry& e : section.entries) {
            std::string text;
            std::string term = e.term;
            // A long term gets a line of its own, as in --help.
            if (term.size() + 1 > Term) {
                // At least one blank must follow a term, so 13 characters fit in the 14 columns;
                // "hover a button" has 14 and goes on a line of its own.
                lines.push_back(term);
                term.clear();
            }
            term.resize(Term, ' ');
            // Wraps as if the padded term were already written, and the term is put in front
            // afterwards; the first line then comes out at the right width.
            Wrap(text, e.text, Term, Term, columns);
            text = term + text;
            // Cuts the wrapped text into lines at the newlines. This relies on every entry having
            // a text: Wrap then ends the last line with a newline too, and find succeeds each
            // time.
            for (size_t start = 0; start < text.size();) {
                const size_t end = text.find('\n', start);
                lines.push_back(text.substr(start, end - start));
                start = end + 1;
            }
        }
    }
    return lines;
}

std::string ButtonHelpLine(uint16_t identifier) {
    // Turns away 0 and numbers past the last button, which would index outside the entries below.
    if (identifier < 1 || identifier > PanelButtonCount) return "";
    // Builds all the entries to take one, using the full set of modes. Identifier 1 is entry 0,
    // which holds as long as the table is in identifier order.
    const HelpEntry e = ButtonEntries(AllModes)[identifier - 1];
    // A button without a key gives its text alone, so the tip does not begin with "(no key)".
    return e.term == "(no key)" ? e.text : e.term + ": " + e.text;
}
