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
    EXPECT_EQ(o.answers, (std::vector<std::string>{"a.raw", "b.raw"}));
    EXPECT_TRUE(o.seeded);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.screenshot, "s.png");
    EXPECT_EQ(o.objectFile, "model.3ds");
}

TEST(Options, RefusesBadUsage) {
    const std::vector<std::vector<std::string>> bad = {
        {"--mode", "18"}, {"--mode"}, {"--mode", "x"}, {"--frames", "-1"}, {"--screen", "100x100"},
        {"--screen", "1920"}, {"--bogus"}, {"a.3ds", "b.3ds"}, {"--seed", "12z"},
    };
    for (const auto& args : bad) {
        Options o;
        std::string error;
        EXPECT_FALSE(ParseOptions(args, o, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

TEST(EventScript, ParsesEveryKindOfLine) {
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(ParseEventScript("# a comment\n"
                                 "key F12\nkey KP_Add   # trailing comment\nkey X\n"
                                 "down 10 -2\nup 3 4\nmove 5 6\nrdown 7 8\nrup 9 10\n"
                                 "\n   \nframes 4\nshot out.png\nquit\ninfo\n",
                                 items, error))
        << error;
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[0].event.key, 0x7B);
    EXPECT_EQ(items[1].event.key, 0x6B);
    EXPECT_EQ(items[2].event.key, 'X');
    EXPECT_EQ(items[3].event.type, platform::EventType::LButtonDown);
    EXPECT_EQ(items[3].event.position, platform::PackPosition(10, -2));
    EXPECT_EQ(items[3].event.position >> 16, 0xFFFEu);  // signed y in the high half
    EXPECT_EQ(items[7].event.type, platform::EventType::RButtonUp);
    EXPECT_EQ(items[8].kind, ScriptItem::Frames);
    EXPECT_EQ(items[8].frames, 4);
    EXPECT_EQ(items[9].kind, ScriptItem::Shot);
    EXPECT_EQ(items[9].path, "out.png");
    EXPECT_EQ(items[10].event.type, platform::EventType::Destroy);
    EXPECT_EQ(items[11].kind, ScriptItem::Info);
}

TEST(EventScript, ReportsTheFirstBadLine) {
    const char* bad[] = {"key F13", "key a", "key", "down 1", "down 1 2 3", "frames -1", "jump 1 2", "move 1 y", "info now"};
    for (const char* line : bad) {
        std::vector<ScriptItem> items;
        std::string error;
        EXPECT_FALSE(ParseEventScript(std::string("key Tab\n") + line + "\n", items, error)) << line;
        EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    }
}

TEST(EventScript, KeyNames) {
    EXPECT_EQ(KeyCodeFromName("F1"), 0x70);
    EXPECT_EQ(KeyCodeFromName("F12"), 0x7B);
    EXPECT_EQ(KeyCodeFromName("F01"), 0);
    EXPECT_EQ(KeyCodeFromName("Escape"), 0x1B);
    EXPECT_EQ(KeyCodeFromName("Space"), 0x20);
    EXPECT_EQ(KeyCodeFromName("Tab"), 0x09);
    EXPECT_EQ(KeyCodeFromName("Up"), 0x26);
    EXPECT_EQ(KeyCodeFromName("KP_Subtract"), 0x6D);
    EXPECT_EQ(KeyCodeFromName("Z"), 'Z');
}
