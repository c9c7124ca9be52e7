// What a user reads and installs: --help, the README and the man page say
// the same, `cmake --install` puts everything a desktop needs in place, and
// `make run` builds no more than the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/help.h"
#include "tests/support/png_io.h"
#include "tests/support/process.h"

namespace fs = std::filesystem;

namespace {

// A file that can't be opened yields an empty string, not an error, so a missing file shows up as
// a failed search or comparison in the caller.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool OnPath(const std::string& program) {
    // The name is passed as the shell's $0 instead of being pasted into the script, so it needs no
    // quoting of its own.
    return RunProcess({"sh", "-c", "command -v \"$0\" >/dev/null", program}, 10).status == 0;
}

// Runs of blanks and line breaks as one blank.
std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        // Blanks at the start are dropped and later runs keep their first one, as a single space.
        // A run at the end leaves one space too: "  a \n b " becomes "a b ".
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

// Ties a directory to a scope: the destructor removes it with its contents even when a failed
// ASSERT leaves the test early. The path member is set before the constructor body uses it.
struct TempDir {
    fs::path path = TempPath("prefix");
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(HelpText, TheReadmeShowsExactlyWhatHelpPrints) {
    ProcessResult help = RunProcess({QUORVANE_BINARY, "--help"});
    ASSERT_EQ(help.status, 0);
    const std::string readme = Slurp(fs::path(QUORVANE_SOURCE_DIR) / "README.md");
    // Both fences are part of the searched text, so the block must hold the whole help output and
    // nothing before or after it.
    EXPECT_NE(readme.find("```\n" + help.output + "```\n"), std::string::npos)
        << "README.md's command line block differs from `quorvane --help`: run tools/readme_help.py";
}

// A newcomer reads the set-up section's first block as the whole set-up:
// it holds the two commands and nothing else.
TEST(Readme, SetUpStartsWithItsTwoCommandsAlone) {
    const std::string readme = Slurp(fs::path(QUORVANE_SOURCE_DIR) / "README.md");
    const size_t section = readme.find("\n## Set-up\n");
    ASSERT_NE(section, std::string::npos);
    // The fence with its line break is four characters long. With open at 100 and close at 130,
    // the block is the 26 characters from 104 to 129.
    const size_t open = readme.find("```\n", section), close = readme.find("```\n", open + 4);
    ASSERT_NE(close, std::string::npos);
    std::vector<std::string> commands;
    std::istringstream block(readme.substr(open + 4, close - open - 4));
    for (std::string line; std::getline(block, line);)
        if (!line.empty() && line[0] != ' ') commands.push_back(line.substr(0, line.find("  ")));
    // Indented lines were passed over as continued descriptions, and the others cut at the first
    // double blank, so "make run   text" counts as "make run". A third command, or the two in
    // another order, fails here.
    EXPECT_EQ(commands, (std::vector<std::string>{"make run", "make test"}));
}

// Rendered by groff, the man page holds every entry of --help word for word.
TEST(HelpText, TheManPageSaysWhatHelpSays) {
    const fs::path page = fs::path(QUORVANE_BUILD_DIR) / "quorvane.1";
    ASSERT_TRUE(fs::exists(page));
    // Compared before the groff check, so the built page is tested against the help code even
    // where groff is absent.
    EXPECT_EQ(Slurp(page), ManPage());
    if (!OnPath("groff")) GTEST_SKIP() << "groff not installed";
    // The -P options keep escape codes and overstriking out of the text, which would break up the
    // words searched for. -ww turns on groff's warnings, so the empty standard error expected
    // below means something.
    ProcessResult shown = RunProcess({"groff", "-man", "-Tascii", "-P-cbou", "-ww", "-rLL=200n", page.string()});
    ASSERT_EQ(shown.status, 0);
    EXPECT_EQ(shown.errors, "") << "groff warns";
    const std::string text = Squeezed(shown.output);
    for (const HelpSection& section : HelpSections())
        for (const HelpEntry& e : section.entries) {
            // Both sides are squeezed because groff fills lines anew, and a phrase may be broken
            // at a different place than in the help text.
            EXPECT_NE(text.find(Squeezed(e.term)), std::string::npos) << e.term;
            EXPECT_NE(text.find(Squeezed(e.text)), std::string::npos) << e.text;
        }
}

// What an installed program has instead of the README: the event language,
// every file it writes, examples and where to look next.
TEST(HelpText, TheManPageHasEventsFilesExamplesAndSeeAlso) {
    if (!OnPath("groff")) GTEST_SKIP() << "groff not installed";
    const fs::path page = fs::path(QUORVANE_BUILD_DIR) / "quorvane.1";
    ProcessResult shown = RunProcess({"groff", "-man", "-Tascii", "-P-cbou", "-ww", "-rLL=200n", page.string()});
    ASSERT_EQ(shown.status, 0);
    const std::string text = shown.output;
    // Cuts one section out of the rendered page, from the line break before its heading up to the
    // next heading. A missing section gives an empty string, so the searches in it fail.
    auto section = [&](const std::string& name) {
        const size_t at = text.find("\n" + name + "\n");
        if (at == std::string::npos) return std::string();
        // Skips the heading and the line breaks on both sides of it: for EVENTS found at 50, the
        // scan starts at 50 + 6 + 2 = 58. Body text is indented, so a capital in the first column
        // marks the next heading.
        size_t end = at + name.size() + 2;
        // The next heading: a line that starts with a capital letter.
        while (end < text.size() && !(text[end - 1] == '\n' && text[end] >= 'A' && text[end] <= 'Z'))
            end = text.find('\n', end) + 1;
        return text.substr(at, end - at);
    };
    const std::string events = section("EVENTS");
    for (const char* verb : {"key NAME", "down X Y", "up X Y", "move X Y", "rdown X Y", "rup X Y", "wheel N",
                             "frames N", "shot PATH", "drop PATH", "info", "undo", "redo", "quit"})
        EXPECT_NE(events.find(verb), std::string::npos) << verb;
    const std::string files = section("FILES");
    for (const char* file : {"object.asc", "object.3ds", "object.obj", "object.stl", "object.ply", "object.gltf",
                             "quorvane-YYYYMMDD-HHMMSS.png", "--screenshot", "--export", "shot"})
        EXPECT_NE(files.find(file), std::string::npos) << file;
    EXPECT_NE(section("EXAMPLES").find("quorvane --export"), std::string::npos);
    EXPECT_NE(section("SEE ALSO").find("zenity(1)"), std::string::npos);
    EXPECT_EQ(text.find("README"), std::string::npos) << "the README is not installed";
}

TEST(Install, PutsTheProgramManPageDesktopFileMimeTypeAndIcon) {
    // Declared first so that the whole installation is removed on any return from the test. The
    // prefix below sends the files here instead of to the system's directories.
    TempDir prefix;
    ProcessResult install =
        RunProcess({"cmake", "--install", QUORVANE_BUILD_DIR, "--prefix", prefix.path.string()}, 120);
    ASSERT_EQ(install.status, 0) << install.output << install.errors;
    const fs::path share = prefix.path / "share";

    // Starts the installed copy, not the one in the build directory, to show that it runs from its
    // new place.
    ProcessResult version = RunProcess({(prefix.path / "bin" / "quorvane").string(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(Slurp(share / "man" / "man1" / "quorvane.1"), ManPage());

    const fs::path desktop = share / "applications" / "quorvane.desktop";
    const std::string entry = Slurp(desktop);
    // The line breaks on both sides anchor the match to a whole line, so a TryExec key or further
    // arguments would not pass for it.
    EXPECT_NE(entry.find("\nExec=quorvane %f\n"), std::string::npos);
    EXPECT_NE(entry.find("\nIcon=quorvane\n"), std::string::npos);
    EXPECT_NE(entry.find("\nMimeType=image/x-3ds;application/x-3ds-ascii;model/obj;model/stl;model/gltf+json;model/gltf-binary;model/3mf;\n"), std::string::npos);
    EXPECT_NE(Slurp(share / "mime" / "packages" / "quorvane.xml").find("type=\"application/x-3ds-ascii\""),
              std::string::npos);
    // The validator is optional: where it is absent, the checks above still stand.
    if (OnPath("desktop-file-validate")) {
        ProcessResult valid = RunProcess({"desktop-file-validate", desktop.string()});
        EXPECT_EQ(valid.status, 0) << valid.output << valid.errors;
    }

    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(ReadPng((share / "icons" / "hicolor" / "256x256" / "apps" / "quorvane.png").string(), pixels, w, h));
    // The size has to agree with the 256x256 directory of the icon theme, through which desktops
    // look up the bare name in the Icon key.
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);
}

// The installed file type tells our ASC objects from PGP armour of the same
// extension by their content, beside the system's own types.
TEST(Install, TheAscTypeIsFoundByContent) {
    const fs::path system = "/usr/share/mime/packages/freedesktop.org.xml";
    if (!OnPath("update-mime-database") || !OnPath("gio") || !fs::exists(system))
        GTEST_SKIP() << "shared-mime-info or gio not installed";
    TempDir data;
    fs::create_directories(data.path / "mime" / "packages");
    // The PGP signature type comes from the system's own package file, so it has to be in the
    // database beside ours for the second case to be recognised.
    fs::copy_file(system, data.path / "mime" / "packages" / "freedesktop.org.xml");
    fs::copy_file(fs::path(QUORVANE_SOURCE_DIR) / "data" / "quorvane-mime.xml",
                  data.path / "mime" / "packages" / "quorvane.xml");
    // Without its fsync calls the database takes a tenth of the time.
    ASSERT_EQ(RunProcess({"update-mime-database", (data.path / "mime").string()}, 60, {"PKGSYSTEM_ENABLE_FSYNC=0"}).status,
              0);
    // Both names end in .asc, so the extension can't decide between them and the result depends on
    // the text.
    const struct {
        const char* name;
        const char* text;
        const char* type;
    } cases[] = {
        {"object.asc", "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\r\nNamed Object: \"Object01\"\r\n"
                       "Tri-mesh, Vertices:  3 Faces:  1 \r\n", "application/x-3ds-ascii"},
        {"signature.asc", "-----BEGIN PGP SIGNATURE-----\n\nabc\n-----END PGP SIGNATURE-----\n",
         "application/pgp-signature"},
    };
    // Both variables point at the temporary directory, so gio reads the database built here and
    // not the types installed on the machine.
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + data.path.string(), "XDG_DATA_DIRS=" + data.path.string()};
    for (const auto& c : cases) {
        const fs::path file = data.path / c.name;
        // The unnamed stream is closed at the end of the statement, so the text is on disk before
        // gio looks at it.
        std::ofstream(file) << c.text;
        ProcessResult info = RunProcess({"gio", "info", "-a", "standard::content-type", file.string()}, 30, env);
        // The line break after the type stops a longer type name that merely begins the same way
        // from matching.
        EXPECT_NE(info.output.find(std::string("standard::content-type: ") + c.type + "\n"), std::string::npos)
            << c.name << ": " << info.output;
    }
}

// `make run` builds the program alone before it opens the window.
TEST(Install, MakeRunBuildsOnlyTheProgram) {
    if (!OnPath("make")) GTEST_SKIP() << "make not installed";
    // With -n make prints the commands instead of running them, so no window opens. BUILD on the
    // command line overrides the makefile's own value.
    ProcessResult plan = RunProcess({"make", "-n", "-C", QUORVANE_SOURCE_DIR, "run", "BUILD=/tmp/quorvane-plan"});
    ASSERT_EQ(plan.status, 0) << plan.errors;
    std::istringstream lines(plan.output);
    int builds = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("cmake --build") == std::string::npos) continue;
        ++builds;
        EXPECT_NE(line.find("--target quorvane"), std::string::npos) << line;
    }
    // The target check in the loop never runs if the plan has no build line, so the count is
    // needed to catch that, as well as a second build.
    EXPECT_EQ(builds, 1) << plan.output;
}
