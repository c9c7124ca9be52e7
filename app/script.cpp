/*
 * Turns an events file into a list of script items, one for each line that is not blank or a
 * comment. The first word picks the branch, which checks the arguments and fills either an input
 * event or a frames, shot or info item. The first bad line ends the parse with a message that
 * carries its line number, and items from the lines before it stay in the list.
 */
#include "app/script.h"

#include "app/parse.h"

#include <cstdlib>
#include <sstream>

// Names are matched with their exact case, and 0 means unknown, which the "key" branch relies on.
uint16_t KeyCodeFromName(const std::string& n) {
    if (n == "Tab") return platform::KeyTab;
    if (n == "Space") return platform::KeySpace;
    if (n == "Escape") return platform::KeyEscape;
    if (n == "Up") return platform::KeyUp;
    if (n == "Home") return platform::KeyHome;
    if (n == "KP_Add") return platform::KeyAdd;
    if (n == "KP_Subtract") return platform::KeySubtract;
    if (n == "?") return platform::KeyHelp;
    // A capital letter is its own key code: "A" gives 0x41.
    if (n.size() == 1 && n[0] >= 'A' && n[0] <= 'Z') return static_cast<uint16_t>(n[0]);
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'F') {
        int k = std::atoi(n.c_str() + 1);
        // Converting back to text refuses what atoi lets through: "F05" reads as 5, but "5"
        // differs from "05". "F12" becomes KeyF1 + 11.
        if (k >= 1 && k <= 12 && std::to_string(k) == n.substr(1)) return static_cast<uint16_t>(platform::KeyF1 + k - 1);
    }
    return 0;
}

bool ParseEventScript(const std::string& text, std::vector<ScriptItem>& items, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank lines are skipped, so the number in a message matches the file.
        ++number;
        size_t hash = line.find('#');
        // Cut before the words are split, so no argument, a drop path included, can contain "#".
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.empty()) continue;
        // Always returns false, so that a branch can set the message and leave in one statement.
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        ScriptItem item;
        // Input is the default; only frames, shot and info change the kind.
        item.kind = ScriptItem::Input;
        const std::string& verb = w[0];
        if (verb == "key") {
            if (w.size() != 2) return fail("key wants one key name");
            uint16_t code = KeyCodeFromName(w[1]);
            if (!code) return fail("unknown key " + Printable(w[1]));
            item.event = {platform::EventType::KeyDown, code};
        } else if (verb == "down" || verb == "up" || verb == "move" || verb == "rdown" || verb == "rup") {
            long x = 0, y = 0;
            if (w.size() != 3 || !ParseLong(w[1], -32768, 32767, x) || !ParseLong(w[2], -32768, 32767, y))
                return fail(verb + " wants X Y");
            platform::EventType type = verb == "down"   ? platform::EventType::LButtonDown
                                       : verb == "up"   ? platform::EventType::LButtonUp
                                       : verb == "move" ? platform::EventType::MouseMove
                                       : verb == "rdown" ? platform::EventType::RButtonDown
                                                         : platform::EventType::RButtonUp;
            item.event = {type, 0, platform::ClientAt(static_cast<int>(x), static_cast<int>(y))};
        } else if (verb == "wheel") {
            long n = 0;
            if (w.size() != 2 || !ParseLong(w[1], -MaxWheelNotches, MaxWheelNotches, n))
                return fail("wheel wants a number of notches from -" + std::to_string(MaxWheelNotches) + " to " +
                            std::to_string(MaxWheelNotches));
            item.event = {platform::EventType::Wheel, 0, {}, static_cast<int32_t>(n)};
        } else if (verb == "drop") {
            // The rest of the line, so that a path may hold blanks.
            const size_t start = line.find_first_not_of(" \t", line.find("drop") + 4);
            // The "\r" of a line ending in CR LF is not part of the path. In "drop" followed by
            // "\r" alone, start lands on the "\r" and end on the "p" before it, so the test below
            // refuses the line.
            size_t end = line.find_last_not_of(" \t\r");
            if (start == std::string::npos || end == std::string::npos || end < start) return fail("drop wants a path");
            // The path keeps its inner blanks: "drop my file.obj" gives "my file.obj".
            item.event = {platform::EventType::Drop, 0, {}, 0, line.substr(start, end - start + 1)};
        } else if (verb == "frames") {
            long n = 0;
            if (w.size() != 2 || !ParseLong(w[1], 0, 1000000000L, n)) return fail("frames wants a count");
            item.kind = ScriptItem::Frames;
            item.frames = n;
        } else if (verb == "shot") {
            if (w.size() != 2) return fail("shot wants a path");
            item.kind = ScriptItem::Shot;
            // Unlike drop, this takes a single word, so a picture's path cannot hold blanks.
            item.path = w[1];
        } else if (verb == "info") {
            if (w.size() != 1) return fail("info takes nothing");
            item.kind = ScriptItem::Info;
        } else if (verb == "undo" || verb == "redo") {
            if (w.size() != 1) return fail(verb + " takes nothing");
            item.event = {verb == "undo" ? platform::EventType::Undo : platform::EventType::Redo};
        } else if (verb == "quit") {
            if (w.size() != 1) return fail("quit takes nothing");
            item.event = {platform::EventType::Destroy};
        } else {
            return fail("unknown event " + Printable(verb));
        }
        // Appends without clearing, so items already in the caller's list are kept in front.
        items.push_back(item);
    }
    return true;
}
