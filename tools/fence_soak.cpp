// Mutated copies of one model, each read through the fenced import for a
// bounded time; counts how each ended, the slowest, and the largest child.
// Usage: fence_soak MODEL SECONDS [TIMEOUT_S [MEMORY_MB [SEED]]]
// The mutated file sits beside the model's copy in a folder of its own, so
// that the files it names resolve as they would for a user.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "formats/library.h"

namespace {

std::vector<uint8_t> Mutate(const std::vector<uint8_t>& seed, std::mt19937_64& random) {
    std::vector<uint8_t> out = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    static const char* const numbers[] = {"0", "-1", "4294967295", "2147483648", "1e38", "nan", "65536", "100000000", "3"};
    for (int e = 0; e < edits; ++e) {
        const size_t at = out.empty() ? 0 : random() % out.size();
        switch (random() % 7) {
            case 0: if (!out.empty()) out[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 1: if (!out.empty()) out[at] = static_cast<uint8_t>(random()); break;
            case 2: out.insert(out.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
            case 3: if (!out.empty()) out.erase(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(std::min(out.size(), at + 1 + random() % 16))); break;
            case 4: out.resize(at); break;  // cut short
            case 5: {  // a number that lies
                const std::string n = numbers[random() % std::size(numbers)];
                out.insert(out.begin() + static_cast<long>(at), n.begin(), n.end());
                break;
            }
            case 6: if (!out.empty()) {  // a run copied elsewhere
                const size_t from = random() % out.size(), length = std::min<size_t>(out.size() - from, 1 + random() % 64);
                std::vector<uint8_t> run(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(from + length));
                out.insert(out.begin() + static_cast<long>(at), run.begin(), run.end());
            } break;
        }
    }
    return out;
}

std::string Kind(bool ok, const std::string& reason) {
    if (ok) return "read";
    if (reason.rfind("the mesh library crashed", 0) == 0) return "library crashed (contained)";
    if (reason.find("did not finish") != std::string::npos) return "timed out";
    if (reason.find("needed more than") != std::string::npos) return "over the memory limit (refused)";
    if (reason.find("answer is damaged") != std::string::npos) return "damaged answer";
    if (reason.find("ended with status") != std::string::npos) return "ended with a status";
    return "refused by the library";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: fence_soak MODEL SECONDS [TIMEOUT_S [MEMORY_MB [SEED]]]\n", stderr);
        return 2;
    }
    const std::filesystem::path model = argv[1];
    const double seconds = std::atof(argv[2]);
    ImportLimits limits;
    limits.seconds = argc > 3 ? std::atof(argv[3]) : 5;
    limits.memoryMegabytes = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1024;
    std::mt19937_64 random(argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1);
    std::ifstream in(model, std::ios::binary);
    const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fence_soak_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // The files it names, beside it.
    for (const auto& entry : std::filesystem::directory_iterator(model.parent_path().empty() ? "." : model.parent_path()))
        if (entry.is_regular_file() && entry.path().filename() != model.filename())
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
    const std::string path = (dir / ("m" + model.extension().string())).string();
    std::map<std::string, long> kinds;
    long runs = 0, pastTimeout = 0;
    double slowest = 0;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    while (elapsed() < seconds) {
        const std::vector<uint8_t> bytes = Mutate(seed, random);
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        TriangleSet set;
        std::string reason;
        const double t0 = elapsed();
        const bool ok = ImportWithLibrary(path, set, reason, limits);
        const double took = elapsed() - t0;
        slowest = std::max(slowest, took);
        if (took > limits.seconds + 1) ++pastTimeout;
        ++kinds[Kind(ok, reason)];
        ++runs;
    }
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    std::filesystem::remove_all(dir);
    std::printf("%s: %ld runs in %.0f s, slowest %.2f s, %ld past the timeout, largest child %ld MB resident\n",
                model.filename().c_str(), runs, elapsed(), slowest, pastTimeout, children.ru_maxrss / 1024);
    for (const auto& [kind, count] : kinds) std::printf("  %s: %ld\n", kind.c_str(), count);
    return 0;
}
