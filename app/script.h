// Scripted input of --events: one event a line, fed through the same queue
// as real input, one per pass.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct ScriptItem {
    enum Kind { Input, Frames, Shot, Info } kind;
    platform::Event event{platform::EventType::Destroy};
    long frames = 0;
    std::string path;
};

constexpr long MaxWheelNotches = 100;

// False with "line N: reason" on the first bad line; what it quotes of the
// line is made safe for a terminal.
bool ParseEventScript(const std::string& text, std::vector<ScriptItem>& items, std::string& error);
// Virtual-key code of a key name (F1..F12, Tab, Space, Escape, Up, Home, KP_Add,
// KP_Subtract, A..Z, ?), 0 when unknown.
uint16_t KeyCodeFromName(const std::string& name);
