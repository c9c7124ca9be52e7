// What --help prints, what the man page says and what the README's command
// line section shows: one text, kept here, so that the three cannot drift.
#pragma once

#include <string>
#include <vector>

#include "raster/modes.h"

struct HelpEntry {
    std::string term;  // an option, a key, a mouse action
    std::string text;
};

struct HelpSection {
    std::string title;
    std::string intro;  // may be empty
    std::vector<HelpEntry> entries;
};

// The sections in their order; the keys of the panel buttons are taken from
// the panel table itself.
std::vector<HelpSection> HelpSections(const ModeSet& modes = AllModes);

// --help: the usage line, then every section, wrapped at 79 columns.
std::string HelpText(const ModeSet& modes = AllModes);
// The same sections as a man page (quorvane.1).
std::string ManPage(const ModeSet& modes = AllModes);

// The keys, buttons and mouse actions of --help as lines of at most
// `columns` characters, for the list shown in the window.
std::vector<std::string> KeyListLines(size_t columns);
// One button's entry of that list on one line: its keys, its name and
// options, what it does.
std::string ButtonHelpLine(uint16_t identifier);
