/*
 * Feeds argument lists to ParseOptions and script text to ParseEventScript, then checks the
 * fields, items or messages that come back. Both parsers work alike: they fill an output object,
 * return false on bad input and put the reason in an error string, which the tests print when a
 * parse that should pass fails. Several limits are checked from both sides in separate tests, the
 * last accepted value in one and the first refused in another, so a changed limit has to be
 * changed in both.
 */
#include <gtest/gtest.h>

#include "app/options.h"
#include "app/script.h"

TEST(Options, ParsesTheCommandLine) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"--headless", "--mode", "14", "--frames", "3", "--screen", "1365x767", "--answer", "a.raw",
                              "--answer", "b.raw", "--seed", "7", "--screenshot", "s.png", "model.3ds"},
                             o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.mode, 14);
    EXPECT_EQ(o.frames, 3);
    EXPECT_EQ(o.screenWidth, 1365);
    EXPECT_EQ(o.screenHeight, 767);
    // A repeated --answer adds to the list in command-line order, where a second object file is
    // refused.
    EXPECT_EQ(o.answers, (std::vector<std::string>{"a.raw", "b.raw"}));
    EXPECT_TRUE(o.seeded);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.screenshot, "s.png");
    EXPECT_EQ(o.objectFile, "model.3ds");
}

TEST(Options, RefusesBadUsage) {
    // Many entries sit just past a limit: RenderModeCount is one above the last mode, 65 workers
    // one above the accepted 64, and the long seed is 2^64, one more than 64 bits hold. Entries
    // that end in an option name lack its value.
    const std::vector<std::vector<std::string>> bad = {
        {"--mode", std::to_string(RenderModeCount)}, {"--mode"}, {"--mode", "x"}, {"--frames", "-1"}, {"--screen", "100x100"},
        {"--screen", "1920"}, {"--bogus"}, {"a.3ds", "b.3ds"}, {"--seed", "12z"},
        // Digits only: strtol would take each of these.
        {"--screen", " 640x520"}, {"--screen", "+640x+520"}, {"--screen", "640x 520"}, {"--mode", "+3"},
        {"--frames", " 5"}, {"--seed", "-1"}, {"--seed", "+7"}, {"--seed", "18446744073709551616"},
        // Runs that would end with nothing done.
        {"--bench", "a.3ds"}, {"--headless", "--screenshot", "x.png"},
        {"--screenshot", "x.jpg", "a.3ds"}, {"--screenshot", "png", "a.3ds"}, {"--screenshot", "dir/.png", "a.3ds"},
        {"--headless=yes", "a.3ds"}, {"--mode="},
        {"--workers", "0"}, {"--workers", "65"}, {"--workers", "four"}, {"--workers"},
        {"--ui-scale", "0"}, {"--ui-scale", "5"}, {"--ui-scale", "2x"}, {"--ui-scale"},
        // The panel at the factor must leave the smallest screen's view.
        {"--ui-scale", "2", "--screen", "1039x1270"}, {"--ui-scale", "2", "--screen", "1920x1269"},
    };
    for (const auto& args : bad) {
        // Fresh for each case, so nothing set by an earlier list can decide whether this one is
        // refused.
        Options o;
        std::string error;
        EXPECT_FALSE(ParseOptions(args, o, error)) << ::testing::PrintToString(args);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
}

TEST(Options, ValuesJoinedByEqualsAndTheEndOfOptions) {
    Options o;
    std::string error;
    // The seed is 2^64 - 1, the largest that fits. The bare -- ends the options, so --odd-name.3ds
    // is taken as the object file and not refused as an unknown option.
    ASSERT_TRUE(ParseOptions({"--mode=3", "--screen=800x600", "--seed=18446744073709551615", "--headless",
                              "--screenshot=Shot.PNG", "--bench", "--frames", "4", "--", "--odd-name.3ds"},
                             o, error))
        << error;
    EXPECT_EQ(o.mode, 3);
    EXPECT_EQ(o.screenWidth, 800);
    EXPECT_EQ(o.seed, 18446744073709551615u);
    EXPECT_EQ(o.screenshot, "Shot.PNG");
    EXPECT_EQ(o.objectFile, "--odd-name.3ds");
    ASSERT_TRUE(ParseOptions({"--workers=64"}, o, error)) << error;
    EXPECT_EQ(o.workers, 64);
    EXPECT_FALSE(o.fixedWorkers);
    ASSERT_TRUE(ParseOptions({"--workers", "fixed"}, o, error)) << error;
    EXPECT_TRUE(o.fixedWorkers);
    // 1040x1270 is the smallest screen taken at factor 2: RefusesBadUsage has the same factor
    // refused at 1039 wide and at 1269 high.
    ASSERT_TRUE(ParseOptions({"--ui-scale=2", "--screen", "1040x1270"}, o, error)) << error;
    EXPECT_EQ(o.uiScale, 2);
    // An answer stands in for the object file of a headless screenshot.
    EXPECT_TRUE(ParseOptions({"--headless", "--screenshot", "a.png", "--answer", "a.3ds"}, o, error)) << error;
}

TEST(EventScript, ParsesEveryKindOfLine) {
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(ParseEventScript("# a comment\n"
                                 "key F12\nkey KP_Add   # trailing comment\nkey X\n"
                                 "down 10 -2\nup 3 4\nmove 5 6\nrdown 7 8\nrup 9 10\n"
                                 "\n   \nframes 4\nshot out.png\nquit\ninfo\nundo\nredo # again\n",
                                 items, error))
        << error;
    // Comment and blank lines give no item, so the indices below count statements, not lines of
    // the script.
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[0].event.key, 0x7B);
    EXPECT_EQ(items[1].event.key, 0x6B);
    EXPECT_EQ(items[2].event.key, 'X');
    EXPECT_EQ(items[3].event.type, platform::EventType::LButtonDown);
    EXPECT_EQ(items[3].event.position, platform::ClientAt(10, -2));
    EXPECT_EQ(items[7].event.type, platform::EventType::RButtonUp);
    // The kind tells which fields matter: a Frames item carries a count and a Shot item a path,
    // while input lines fill the event.
    EXPECT_EQ(items[8].kind, ScriptItem::Frames);
    EXPECT_EQ(items[8].frames, 4);
    EXPECT_EQ(items[9].kind, ScriptItem::Shot);
    EXPECT_EQ(items[9].path, "out.png");
    EXPECT_EQ(items[10].event.type, platform::EventType::Destroy);
    EXPECT_EQ(items[11].kind, ScriptItem::Info);
    EXPECT_EQ(items[12].event.type, platform::EventType::Undo);
    EXPECT_EQ(items[13].event.type, platform::EventType::Redo);
}

TEST(EventScript, ReportsTheFirstBadLine) {
    // Names are case-sensitive (key X passes, key a does not), argument counts are exact, and a
    // comment is cut off before the arguments are looked at, so a drop followed only by one has no
    // path.
    const char* bad[] = {"key F13",  "key a",    "key",   "down 1",    "down 1 2 3", "frames -1", "jump 1 2",
                         "move 1 y", "info now", "wheel", "wheel 1 2", "wheel 101",  "wheel +1",  "down +1 2",
                         "drop",     "drop   # nothing", "undo 1", "redo all"};
    for (const char* line : bad) {
        std::vector<ScriptItem> items;
        std::string error;
        EXPECT_FALSE(ParseEventScript(std::string("key Tab\n") + line + "\n", items, error)) << line;
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    }
}

TEST(EventScript, WheelNotches) {
    std::vector<ScriptItem> items;
    std::string error;
    // A minus sign gives the direction and 100 notches is still allowed, while 101 and a plus sign
    // are refused above.
    ASSERT_TRUE(ParseEventScript("wheel 3\nwheel -100\n", items, error)) << error;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].event.type, platform::EventType::Wheel);
    EXPECT_EQ(items[0].event.notches, 3);
    EXPECT_EQ(items[1].event.notches, -100);
}

// A dropped path is the rest of the line: blanks inside stay, blanks
// around go, a # still starts a comment.
TEST(EventScript, DropTakesTheRestOfTheLine) {
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(ParseEventScript("drop /tmp/my model.stl  \r\n  drop\tx.obj # a comment\n", items, error)) << error;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].event.type, platform::EventType::Drop);
    EXPECT_EQ(items[0].event.path, "/tmp/my model.stl");
    EXPECT_EQ(items[1].event.path, "x.obj");
}

// A hostile events file must not reach the terminal through the message.
TEST(EventScript, MessagesQuoteTokensSafely) {
    // The length is given because a plain C string would end at the zero byte: four characters for
    // "key ", then A, the zero, B and the newline make 8.
    const std::string nul("key A\0B\n", 8);
    struct Case {
        std::string line;
        const char* quoted;
    };
    // The literals after \x9b are split because a hex escape would swallow the digits 31 as well.
    // A backslash is doubled, so text that spells out \x1B can't be confused with an escaped byte,
    // and a printable é passes unchanged.
    const Case cases[] = {
        {"key \x1b[2J\x1b]0;owned\x07\n", "unknown key \\x1B[2J\\x1B]0;owned\\x07"},
        {nul, "unknown key A\\x00B"},
        {"\x9b" "31m\n", "unknown event \\x9B31m"},
        {"\xc2\x9b" "31m\n", "unknown event \\xC2\\x9B31m"},
        {"jump\\x1B\n", "unknown event jump\\\\x1B"},
        {"caf\xc3\xa9\n", "unknown event caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptItem> items;
        std::string error;
        EXPECT_FALSE(ParseEventScript(c.line, items, error));
        EXPECT_EQ(error, std::string("line 1: ") + c.quoted);
    }
}

TEST(EventScript, KeyNames) {
    EXPECT_EQ(KeyCodeFromName("F1"), 0x70);
    EXPECT_EQ(KeyCodeFromName("F12"), 0x7B);
    // 0 means no such key. Function keys count up from F1 at 0x70, so F12 is 0x70 + 11 = 0x7B, but
    // a leading zero in the number is not accepted.
    EXPECT_EQ(KeyCodeFromName("F01"), 0);
    EXPECT_EQ(KeyCodeFromName("Escape"), 0x1B);
    EXPECT_EQ(KeyCodeFromName("Space"), 0x20);
    EXPECT_EQ(KeyCodeFromName("Tab"), 0x09);
    EXPECT_EQ(KeyCodeFromName("Up"), 0x26);
    EXPECT_EQ(KeyCodeFromName("Home"), 0x24);
    EXPECT_EQ(KeyCodeFromName("KP_Subtract"), 0x6D);
    EXPECT_EQ(KeyCodeFromName("Z"), 'Z');
}
