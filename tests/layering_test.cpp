// The folders' libraries link only downward (the link checks catch calls);
// this catches what never reaches the linker: an include of a header from a
// folder above, used for its types or inline code alone. The layers are
// read from the build's own declarations, so they are stated once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Folder -> the folders its library links, from quorvane_layer(dir deps...).
std::map<std::string, std::set<std::string>> DeclaredLayers() {
    const std::string cmake = ReadText(fs::path(QUORVANE_SOURCE_DIR) / "CMakeLists.txt");
    std::map<std::string, std::set<std::string>> links;
    const std::regex call(R"(\nquorvane_layer\((\w+)([^)]*)\))");
    const std::regex dep(R"(quorvane_(\w+))");
    for (auto m = std::sregex_iterator(cmake.begin(), cmake.end(), call); m != std::sregex_iterator(); ++m) {
        const std::string deps = (*m)[2];
        std::set<std::string>& to = links[(*m)[1]];
        for (auto d = std::sregex_iterator(deps.begin(), deps.end(), dep); d != std::sregex_iterator(); ++d)
            to.insert((*d)[1]);
    }
    return links;
}

// Everything a folder may reach: itself and what its links reach.
std::set<std::string> Reachable(const std::map<std::string, std::set<std::string>>& links, const std::string& dir) {
    std::set<std::string> seen = {dir};
    std::vector<std::string> todo = {dir};
    while (!todo.empty()) {
        const std::string d = todo.back();
        todo.pop_back();
        auto it = links.find(d);
        if (it == links.end()) continue;
        for (const std::string& next : it->second)
            if (seen.insert(next).second) todo.push_back(next);
    }
    return seen;
}

}  // namespace

TEST(Layering, NoFolderIncludesAFolderAboveIt) {
    const auto links = DeclaredLayers();
    ASSERT_EQ(links.size(), 8u) << "every folder is declared as a layer";
    const std::regex include(R"re(#include\s+"(\w+)/[^"]+")re");
    int files = 0;
    for (const auto& [dir, unused] : links) {
        const std::set<std::string> allowed = Reachable(links, dir);
        for (const auto& entry : fs::directory_iterator(fs::path(QUORVANE_SOURCE_DIR) / dir)) {
            const std::string text = ReadText(entry.path());
            ++files;
            for (auto m = std::sregex_iterator(text.begin(), text.end(), include); m != std::sregex_iterator(); ++m)
                EXPECT_TRUE(allowed.count((*m)[1])) << entry.path().filename() << " in " << dir << " includes "
                                                     << (*m)[1] << "/";
        }
    }
    EXPECT_GT(files, 50);
}

TEST(Layering, TheLayersAreInOrder) {
    const auto links = DeclaredLayers();
    const std::vector<std::string> order = {"platform", "mesh", "maps", "formats", "raster", "modelling", "pipeline", "app"};
    // Nothing reaches a folder later in the order than itself.
    for (size_t i = 0; i < order.size(); ++i)
        for (const std::string& reached : Reachable(links, order[i]))
            EXPECT_LE(std::find(order.begin(), order.end(), reached) - order.begin(), static_cast<long>(i))
                << order[i] << " reaches " << reached;
}
