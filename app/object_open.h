// Another object while the program runs: the O key's dialog, a file dropped
// on the window, and R reading the current file again from disk.
#pragma once

#include <string>
#include <vector>

#include "app/state.h"
#include "platform/platform.h"

// The object dialog's filters: every format the program reads, then our own
// two alone, then everything.
const std::vector<platform::FileFilter>& ObjectFileFilters();

// The window's title: "Quorvane SSE3 - FILE", the object file's name.
constexpr const char* WindowCaption = "Quorvane SSE3";
void NameWindow(const AppState& app);

// What O and X say when neither zenity nor kdialog is there.
extern const char* const NoDialog;

// "PATH: reason", the path made safe for a terminal.
std::string RefusalLine(const std::string& path, const std::string& reason);
// Says on standard error why the file was refused, then shows the one
// message the user sees in a box, with that reason under it.
void SayObjectRefused(const std::string& path, const std::string& reason);

// What the user should know of an accepted file, on standard error: bytes
// a 3DS file carries after its main chunk.
void SayObjectNotes(const ObjectFile& file);

// What the file named but was left out, on standard error.
void SayLibraryNotes(const std::string& path, const std::vector<std::string>& notes);

// Reads the file and makes it the object file and its object the current
// one ("cur object" then shows "file"), and says so, starting with `said`.
// A refusal says why and leaves the object, the object file and the panel
// as they were.
// One step of the history, under the name `step`.
bool OpenObject(AppState& app, const std::string& path, const char* said = "opened", const char* step = "open");
// A library file opened while the window runs is read in the background:
// the view goes on drawing and, after half a second, the file's name and
// the seconds so far stand in the strip. AdvanceImport, once a pass while
// ImportRunning (app/state.h), takes the outcome when it is there; CancelImport ends the reading (Escape).
// Either way a refusal leaves everything as it was.
void AdvanceImport(AppState& app);
void CancelImport(AppState& app);
// The O key: asks with the dialog; a cancel changes nothing.
void ChooseAndOpenObject(AppState& app);
// The R key: the current object file again, as it now is on disk.
void ReloadObject(AppState& app);
// The M key: the model's own texture and coordinates, or the program's
// texture and mapping; nothing for an object without a look of its own.
void SwitchModelLook(AppState& app);
// What F5, F7 and X act on: the program's texture, shown again.
void ShowProgramTexture(AppState& app);
// The K key: the next axis up the screen for the object file, the shown
// object turned to it when it is the file's.
void NextUpAxis(AppState& app);
