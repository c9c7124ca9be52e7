// Mutated models through the fenced import, as fast as a fork server
// allows: each job keeps one quorvane-import --serve, which runs the child
// of a real import (its limits and file handler) for every file, and judges
// each answer as the program does. Counts how every input ended, per
// format family, and keeps the inputs that found something.
//
// Usage: fence_soak [--seconds S] [--jobs N] [--timeout S] [--memory MB]
//                   [--seed N] [--inputs N] [--only FAMILY,...] [--findings DIR]
//                   [--keep-slow DIR] [--report-every S] [--mode persistent|fork]
//                   [--huge-pages] [--timeout-for FAMILY=S,...] [--check-seeds] SEEDS
// --mode persistent (the default): one worker child per job takes file
// after file and is replaced after a crash, a timeout, the memory limit or
// a thousand files; fork: a new child forked for every file.
// --huge-pages: the servers' large allocations on huge pages.
// The family with the fewest inputs goes next, so that all of them reach
// N inputs (10^6) together and the run ends there.
// SEEDS holds a folder per family (obj, stl, ply, gltf, off, x, 3mf, dae):
// its files with the family's extensions are seeds, the rest are the files
// they name, copied beside every mutated input.
//
// A finding is the fence failing, never the library: the server or this
// process ending or falling silent, a child outliving its timeout or its
// memory limit, or an accepted answer that is out of range. A library
// crash, spin or swelling that ends in a refusal is counted, not found.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "formats/library_serve.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

struct Family {
    std::string name;
    std::vector<std::string> extensions;
    std::vector<Bytes> seeds;
    std::vector<std::string> seedExtensions;
    std::vector<fs::path> seedPaths;
    std::vector<std::string> companions;  // names of the files the seeds name
    fs::path folder;
};

// What a file may name instead of a companion: things the handler must
// refuse or skip. Each job's folder has them (see MakeTraps).
const char* const Traps[] = {"fifo", "zero", "dir", "big.bin", "loop", "up.mtl", "../outside.mtl", "/dev/zero",
                             "/dev/stdin", "/proc/self/mem", "/etc/passwd", "sub/../../outside.mtl", "sub/in.bin",
                             "\\\\server\\share\\x.png", "*0", "*99999"};

const char* const TextNumbers[] = {"0", "-1", "1", "2", "3", "7", "255", "256", "65535", "65536", "2147483647",
                                   "2147483648", "-2147483648", "4294967295", "4294967296", "100000000",
                                   "999999999999999999999", "1e38", "-1e38", "3.5e39", "1e-45", "nan", "inf",
                                   "-inf", "-0", "0x7fffffff", "", "1.#INF", "1e308"};

const uint32_t Counts[] = {0, 1, 2, 3, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFE0000,
                           100000000, 0x00100000, 0xFFFFFFFE, 12, 36};

struct Rng {
    std::mt19937_64 engine;
    uint64_t operator()() { return engine(); }
    size_t Below(size_t n) { return n ? static_cast<size_t>(engine() % n) : 0; }
};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A number in the text, by where a digit run starts.
void TweakNumber(Bytes& out, Rng& rng) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < out.size(); ++i)
        if (IsDigit(out[i]) && (i == 0 || !IsDigit(out[i - 1]))) starts.push_back(i);
    if (starts.empty()) return;
    size_t from = starts[rng.Below(starts.size())], to = from;
    if (from > 0 && (out[from - 1] == '-' || out[from - 1] == '.')) --from;
    while (to < out.size() && (IsDigit(out[to]) || out[to] == '.' || out[to] == 'e' || out[to] == '-')) ++to;
    std::string number;
    switch (rng.Below(3)) {
        case 0: number = TextNumbers[rng.Below(std::size(TextNumbers))]; break;
        case 1: {  // near the old value
            const long long old = std::atoll(std::string(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(to)).c_str());
            number = std::to_string(old + static_cast<long long>(rng.Below(5)) - 2);
            break;
        }
        default: number = std::to_string(static_cast<long long>(rng() >> rng.Below(64))); break;
    }
    out.erase(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(to));
    out.insert(out.begin() + static_cast<long>(from), number.begin(), number.end());
}

// A binary count that lies: a 32-bit word, most often near the front where
// headers keep their counts and chunk lengths.
void LieInCount(Bytes& out, Rng& rng) {
    if (out.size() < 4) return;
    const size_t span = rng.Below(3) ? std::min<size_t>(out.size(), 128) : out.size();
    size_t at = rng.Below(span - 3);
    if (rng.Below(2)) at &= ~size_t{3};
    uint32_t value = Counts[rng.Below(std::size(Counts))];
    if (rng.Below(4) == 0) value = static_cast<uint32_t>(out.size() + rng.Below(64)) - 32;
    std::memcpy(out.data() + at, &value, 4);
}

void SwapReference(Bytes& out, const Family& family, Rng& rng) {
    const std::string trap = Traps[rng.Below(std::size(Traps))];
    for (size_t tries = 0; tries < family.companions.size(); ++tries) {
        const std::string& name = family.companions[rng.Below(family.companions.size())];
        auto hit = std::search(out.begin(), out.end(), name.begin(), name.end());
        if (hit == out.end()) continue;
        const long at = hit - out.begin();
        out.erase(hit, hit + static_cast<long>(name.size()));
        out.insert(out.begin() + at, trap.begin(), trap.end());
        return;
    }
    // Nothing named: say so the way the family's text would.
    std::string line;
    if (family.name == "obj") line = "mtllib " + trap + "\n";
    else if (family.name == "ply") line = "comment TextureFile " + trap + "\n";
    else line = trap;
    const size_t at = rng.Below(out.size() + 1);
    out.insert(out.begin() + static_cast<long>(at), line.begin(), line.end());
}

Bytes Mutate(const Family& family, size_t seedIndex, Rng& rng) {
    Bytes out = family.seeds[seedIndex];
    const int edits = 1 + static_cast<int>(rng.Below(rng.Below(4) ? 3 : 8));
    for (int e = 0; e < edits; ++e) {
        const size_t at = rng.Below(out.size());
        switch (rng.Below(12)) {
            case 0: if (!out.empty()) out[at] ^= static_cast<uint8_t>(1u << rng.Below(8)); break;
            case 1: if (!out.empty()) out[at] = static_cast<uint8_t>(rng()); break;
            case 2: {  // a few random bytes
                const size_t n = 1 + rng.Below(8);
                for (size_t k = 0; k < n; ++k) out.insert(out.begin() + static_cast<long>(at), static_cast<uint8_t>(rng()));
                break;
            }
            case 3:
                if (!out.empty())
                    out.erase(out.begin() + static_cast<long>(at),
                              out.begin() + static_cast<long>(std::min(out.size(), at + 1 + rng.Below(32))));
                break;
            case 4: out.resize(at); break;  // cut short
            case 5: {  // the front of one seed, the back of another
                const Bytes& other = family.seeds[rng.Below(family.seeds.size())];
                const size_t from = rng.Below(other.size());
                out.resize(at);
                out.insert(out.end(), other.begin() + static_cast<long>(from), other.end());
                break;
            }
            case 6: case 7: TweakNumber(out, rng); break;
            case 8: LieInCount(out, rng); break;
            case 9: SwapReference(out, family, rng); break;
            case 10: if (!out.empty()) {  // a run copied elsewhere
                const size_t from = rng.Below(out.size());
                const size_t length = std::min<size_t>(out.size() - from, 1 + rng.Below(64));
                const Bytes run(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(from + length));
                out.insert(out.begin() + static_cast<long>(at), run.begin(), run.end());
            } break;
            case 11: if (!out.empty()) {  // a line (or any run) many times over
                size_t from = at, to = at;
                while (from > 0 && out[from - 1] != '\n') --from;
                while (to < out.size() && out[to] != '\n') ++to;
                to = std::min(out.size(), std::max(to + 1, from + 1));
                if (to - from > 256) to = from + 256;
                const Bytes run(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(to));
                const size_t times = 2 + rng.Below(rng.Below(8) ? 8 : 200);
                for (size_t k = 0; k < times; ++k) out.insert(out.begin() + static_cast<long>(to), run.begin(), run.end());
            } break;
        }
        if (out.size() > (1u << 20)) out.resize(1u << 20);
    }
    return out;
}

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The files a model must never get at, beside it in the folder.
void MakeTraps(const fs::path& folder) {
    fs::create_directories(folder / "dir");
    fs::create_directories(folder / "sub");
    ::mkfifo((folder / "fifo").c_str(), 0600);
    fs::create_symlink("/dev/zero", folder / "zero");
    fs::create_symlink("loop", folder / "loop");
    fs::create_symlink("../outside.mtl", folder / "up.mtl");
    std::ofstream(folder / "big.bin").put('\0');
    fs::resize_file(folder / "big.bin", 2ull << 30);  // sparse: it costs no disk
    std::ofstream(folder / "sub" / "in.bin") << "not a buffer";
    std::ofstream(folder.parent_path() / "outside.mtl") << "newmtl outside\nKd 1 0 0\n";
}

// What the program would take as the shown object must be whole.
std::string OutOfRange(const TriangleSet& set) {
    for (const Vec3& v : set.vertices)
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return "a coordinate not finite";
    for (const auto& t : set.triangles)
        for (uint32_t i : t)
            if (i >= set.vertices.size()) return "a corner past the vertices";
    // Texture coordinates that are not finite are taken as 0 when the look
    // is made, so they are not out of range here.
    if (!set.uvs.empty() && set.uvs.size() != set.vertices.size()) return "texture coordinates not one a vertex";
    if (!set.materials.empty() && set.materials.size() != set.triangles.size()) return "materials not one a face";
    for (uint16_t m : set.materials)
        if (m >= set.looks.size()) return "a material past the looks";
    if (set.looks.size() > MaxModelMaterials) return "too many materials";
    for (const MaterialLook& look : set.looks)
        if (look.texels && look.texels->size() != MapTexelCount) return "a texture of the wrong size";
    return {};
}

struct Tally {
    long runs = 0, read = 0, refused = 0, timedOut = 0, overMemory = 0, damaged = 0, findings = 0;
    long running = 0;
    std::map<int, long> crashes;  // by signal
    double slowest = 0;
    double slowestEnded = 0;  // of the inputs that ended before the timeout: how much room it leaves
    double spent = 0;  // seconds of the jobs' time
    uint64_t largestChildKb = 0;
    long bytes = 0;
};

struct Shared {
    std::mutex lock;
    std::vector<Family> families;
    std::vector<Tally> tallies;
    std::vector<std::string> findings;
    fs::path findingsFolder;
    fs::path slowFolder;  // inputs that ran into the timeout, when asked
    ImportLimits limits;
    std::vector<ImportLimits> familyLimits;
    double seconds = 60;
    std::chrono::steady_clock::time_point start;
    uint64_t seed = 1;
    long target = 1000000;  // inputs a family needs
    long findingFiles = 0;
    uint64_t largestServerKb = 0;
    long serverStarts = 0;
    bool persistent = true;
    bool hugePages = false;
};

// The server's own peak, from the system's account of it.
uint64_t PeakKilobytes(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
    return 0;
}

double Elapsed(const Shared& shared) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - shared.start).count();
}

void Found(Shared& shared, size_t family, const Bytes& input, const std::string& ext, const std::string& what) {
    std::lock_guard<std::mutex> hold(shared.lock);
    ++shared.tallies[family].findings;
    const std::string name = shared.families[family].name + "-" + std::to_string(shared.findingFiles++) + ext;
    if (shared.findings.size() < 1000) shared.findings.push_back(name + ": " + what);
    std::fprintf(stderr, "FINDING %s: %s\n", name.c_str(), what.c_str());
    if (!shared.findingsFolder.empty()) WriteBytes(shared.findingsFolder / name, input);
}

void Job(Shared& shared, int job, const fs::path& root) {
    Rng rng{std::mt19937_64(shared.seed * 1000003 + static_cast<uint64_t>(job))};
    std::vector<fs::path> folders;
    for (const Family& family : shared.families) {
        const fs::path folder = root / ("job" + std::to_string(job)) / family.name;
        fs::create_directories(folder);
        MakeTraps(folder);
        for (const std::string& companion : family.companions)
            fs::copy_file(family.folder / companion, folder / companion, fs::copy_options::overwrite_existing);
        folders.push_back(folder);
    }
    // A server (and worker) per family: one family's crashes and timeouts
    // do not cost the others their warm worker, and each has its own limits.
    std::vector<LibraryServer> servers(shared.families.size());
    std::string reason;
    for (size_t f = 0; f < servers.size(); ++f) {
        if (!StartLibraryServer(shared.familyLimits[f], shared.persistent, servers[f], reason)) {
            std::fprintf(stderr, "fence_soak: %s\n", reason.c_str());
            return;
        }
    }
    while (Elapsed(shared) < shared.seconds) {
        // The family furthest behind, counting the inputs now under way,
        // so that all of them reach the target together.
        size_t f = shared.families.size();
        {
            std::lock_guard<std::mutex> hold(shared.lock);
            for (size_t k = 0; k < shared.families.size(); ++k)
                if (shared.tallies[k].runs + shared.tallies[k].running < shared.target &&
                    (f == shared.families.size() || shared.tallies[k].runs + shared.tallies[k].running <
                                                        shared.tallies[f].runs + shared.tallies[f].running))
                    f = k;
            if (f < shared.families.size()) ++shared.tallies[f].running;
        }
        if (f == shared.families.size()) break;
        const Family& family = shared.families[f];
        const ImportLimits& limits = shared.familyLimits[f];
        LibraryServer& server = servers[f];
        const size_t s = rng.Below(family.seeds.size());
        const Bytes input = Mutate(family, s, rng);
        const std::string ext = family.seedExtensions[s];
        const fs::path path = folders[f] / ("m" + ext);
        WriteBytes(path, input);
        ServedImport served;
        std::string failure;
        const auto t0 = std::chrono::steady_clock::now();
        const bool served_ok = ServeLibraryImport(server, path.string(), served, failure);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::string finding;
        if (!served_ok) {
            finding = "the fence failed: " + failure;
            StopLibraryServer(server);
            {
                std::lock_guard<std::mutex> hold(shared.lock);
                ++shared.serverStarts;
            }
            if (!StartLibraryServer(limits, shared.persistent, server, reason)) {
                Found(shared, f, input, ext, finding + "; no new server: " + reason);
                return;
            }
        } else if (served.seconds > limits.seconds + 1) {
            finding = "the child lived " + std::to_string(served.seconds) + " s";
        } else if (served.largestChildKilobytes > ImportMemoryBytes(limits) / 1024) {
            finding = "a child held " + std::to_string(served.largestChildKilobytes) + " kB";
        } else if (served.progress == ImportProgress::Done) {
            const std::string wrong = OutOfRange(served.set);
            if (!wrong.empty()) finding = "accepted with " + wrong;
        }
        std::lock_guard<std::mutex> hold(shared.lock);
        Tally& tally = shared.tallies[f];
        ++tally.runs;
        --tally.running;
        tally.bytes += static_cast<long>(input.size());
        tally.slowest = std::max(tally.slowest, took);
        tally.spent += took;
        tally.largestChildKb = std::max(tally.largestChildKb, served.largestChildKilobytes);
        const std::string& why = served.reason;
        bool timedOut = false;
        if (!served_ok) {
        } else if (served.progress == ImportProgress::Done) {
            ++tally.read;
        } else if (why.rfind("the mesh library crashed (signal ", 0) == 0) {
            ++tally.crashes[std::atoi(why.c_str() + std::strlen("the mesh library crashed (signal "))];
        } else if (why.find("did not finish") != std::string::npos) {
            if (!shared.slowFolder.empty() && tally.timedOut < 200)
                WriteBytes(shared.slowFolder / (family.name + "-" + std::to_string(tally.timedOut) + ext), input);
            ++tally.timedOut;
            timedOut = true;
        } else if (why.find("needed more than") != std::string::npos || why.find("larger than") != std::string::npos) {
            ++tally.overMemory;
        } else if (why.find("answer is damaged") != std::string::npos || why.find("ended with status") != std::string::npos) {
            ++tally.damaged;
        } else {
            ++tally.refused;
        }
        if (served_ok && !timedOut) tally.slowestEnded = std::max(tally.slowestEnded, served.seconds);
        if (!finding.empty()) {
            shared.lock.unlock();
            Found(shared, f, input, ext, finding);
            shared.lock.lock();
        }
    }
    for (LibraryServer& server : servers) {
        {
            std::lock_guard<std::mutex> hold(shared.lock);
            shared.largestServerKb = std::max(shared.largestServerKb, PeakKilobytes(server.helper.pid));
        }
        StopLibraryServer(server);
    }
}

std::string SignalName(int signal) {
    switch (signal) {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGKILL: return "SIGKILL";
        default: return "signal " + std::to_string(signal);
    }
}

bool Done(Shared& shared) {
    std::lock_guard<std::mutex> hold(shared.lock);
    for (const Tally& tally : shared.tallies)
        if (tally.runs < shared.target) return false;
    return true;
}

void Report(Shared& shared, bool last) {
    std::lock_guard<std::mutex> hold(shared.lock);
    const double t = Elapsed(shared);
    long total = 0;
    for (const Tally& tally : shared.tallies) total += tally.runs;
    std::printf("%s %.0f s: %ld inputs, %.0f a second (%s%s)\n", last ? "after" : "at", t, total,
                total / std::max(t, 1e-9),
                shared.persistent ? "a persistent worker per job and family, replaced after a crash, a timeout, "
                                    "the memory limit or 1000 files"
                                  : "a forked child per file",
                shared.hugePages ? ", huge pages" : "");
    std::printf("  %-5s %9s %8s %8s %9s %9s %8s %7s %7s %8s %7s %7s %s\n", "family", "inputs", "per job-s", "read",
                "refused", "crashed", "timeout", "memory", "damaged", "FINDINGS", "slowest", "ended", "crash classes");
    for (size_t f = 0; f < shared.families.size(); ++f) {
        const Tally& tally = shared.tallies[f];
        long crashed = 0;
        std::string classes;
        for (const auto& [signal, count] : tally.crashes) {
            crashed += count;
            classes += (classes.empty() ? "" : ", ") + SignalName(signal) + " " + std::to_string(count);
        }
        std::printf("  %-5s %9ld %9.0f %8ld %9ld %9ld %8ld %7ld %7ld %8ld %6.2fs %6.3fs %s\n",
                    shared.families[f].name.c_str(), tally.runs, tally.runs / std::max(tally.spent, 1e-9), tally.read,
                    tally.refused, crashed, tally.timedOut, tally.overMemory, tally.damaged, tally.findings,
                    tally.slowest, tally.slowestEnded, classes.c_str());
    }
    if (last) {
        std::printf("timeout %g s", shared.limits.seconds);
        for (size_t f = 0; f < shared.families.size(); ++f)
            if (shared.familyLimits[f].seconds != shared.limits.seconds)
                std::printf(", %s %g s", shared.families[f].name.c_str(), shared.familyLimits[f].seconds);
        std::printf("\n");
        std::string behind;
        for (size_t f = 0; f < shared.families.size(); ++f)
            if (shared.tallies[f].runs < shared.target) behind += " " + shared.families[f].name;
        if (behind.empty()) std::printf("every family had %ld inputs\n", shared.target);
        else std::printf("short of %ld inputs:%s\n", shared.target, behind.c_str());
        uint64_t largest = 0;
        for (const Tally& tally : shared.tallies) largest = std::max(largest, tally.largestChildKb);
        std::printf("largest child %llu MB resident (limit %llu MB address space)\n",
                    static_cast<unsigned long long>(largest >> 10),
                    static_cast<unsigned long long>(ImportMemoryBytes(shared.limits) >> 20));
        rusage self{};
        getrusage(RUSAGE_SELF, &self);
        std::printf("largest server %llu MB resident, this process %ld MB; servers restarted %ld times\n",
                    static_cast<unsigned long long>(shared.largestServerKb >> 10), self.ru_maxrss / 1024,
                    shared.serverStarts);
        for (const std::string& finding : shared.findings) std::printf("finding %s\n", finding.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Shared shared;
    shared.limits.seconds = 1;
    shared.limits.memoryMegabytes = 1024;
    int jobs = 1;
    std::string only;
    std::map<std::string, double> familyTimeouts;
    fs::path seeds;
    double every = 60;
    bool checkSeeds = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "fence_soak: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--seconds") shared.seconds = std::atof(value().c_str());
        else if (a == "--jobs") jobs = std::max(1, std::atoi(value().c_str()));
        else if (a == "--timeout") shared.limits.seconds = std::atof(value().c_str());
        else if (a == "--memory") shared.limits.memoryMegabytes = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--inputs") shared.target = std::atol(value().c_str());
        else if (a == "--seed") shared.seed = std::strtoull(value().c_str(), nullptr, 10);
        else if (a == "--only") only = "," + value() + ",";
        else if (a == "--findings") shared.findingsFolder = value();
        else if (a == "--keep-slow") shared.slowFolder = value();
        else if (a == "--check-seeds") checkSeeds = true;
        else if (a == "--huge-pages") shared.hugePages = true;
        else if (a == "--timeout-for") {
            // FAMILY=S,...: a family whose slowest ended input is far below
            // the timeout spends less on the inputs that spin.
            std::stringstream list(value());
            for (std::string item; std::getline(list, item, ',');) {
                const size_t eq = item.find('=');
                const double t = eq == std::string::npos ? 0 : std::atof(item.c_str() + eq + 1);
                if (!(t > 0)) {
                    std::fprintf(stderr, "fence_soak: --timeout-for takes FAMILY=SECONDS,...\n");
                    return 2;
                }
                familyTimeouts[item.substr(0, eq)] = t;
            }
        }
        else if (a == "--mode") {
            const std::string mode = value();
            if (mode != "persistent" && mode != "fork") {
                std::fprintf(stderr, "fence_soak: --mode is persistent or fork\n");
                return 2;
            }
            shared.persistent = mode == "persistent";
        }
        else if (a == "--report-every") every = std::atof(value().c_str());
        else if (!a.empty() && a[0] != '-') seeds = a;
        else {
            std::fputs("usage: fence_soak [--seconds S] [--jobs N] [--timeout S] [--memory MB] [--seed N] "
                       "[--inputs N] [--only FAMILY,...] [--findings DIR] [--keep-slow DIR] [--report-every S] "
                       "[--mode persistent|fork] [--huge-pages] [--timeout-for FAMILY=S,...] [--check-seeds] SEEDS\n", stderr);
            return 2;
        }
    }
    const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        {"obj", {".obj"}}, {"stl", {".stl"}}, {"ply", {".ply"}}, {"gltf", {".gltf", ".glb"}},
        {"off", {".off"}}, {"x", {".x"}}, {"3mf", {".3mf"}}, {"dae", {".dae"}}};
    for (const auto& [name, extensions] : table) {
        if (!only.empty() && only.find("," + name + ",") == std::string::npos) continue;
        Family family{name, extensions, {}, {}, {}, {}, seeds / name};
        if (!fs::is_directory(family.folder)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(family.folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            const std::string ext = Lower(file.extension().string());
            if (std::find(extensions.begin(), extensions.end(), ext) != extensions.end()) {
                family.seeds.push_back(ReadBytes(file));
                family.seedExtensions.push_back(ext);
                family.seedPaths.push_back(fs::absolute(file));
            } else {
                family.companions.push_back(file.filename().string());
            }
        }
        if (!family.seeds.empty()) shared.families.push_back(std::move(family));
    }
    if (shared.families.empty()) {
        std::fprintf(stderr, "fence_soak: no seeds in %s\n", seeds.c_str());
        return 2;
    }
    // The servers and their children take it from here.
    if (shared.hugePages) ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
    if (checkSeeds) {
        // Each seed as it is, through the same server: a seed the library
        // refuses would only test its first line.
        LibraryServer server;
        std::string reason;
        if (!StartLibraryServer(shared.limits, shared.persistent, server, reason)) return 2;
        int refused = 0;
        for (const Family& family : shared.families)
            for (size_t s = 0; s < family.seeds.size(); ++s) {
                const fs::path& seedPath = family.seedPaths[s];
                ServedImport served;
                std::string failure;
                if (!ServeLibraryImport(server, fs::absolute(seedPath).string(), served, failure)) return 2;
                const bool read = served.progress == ImportProgress::Done;
                refused += !read;
                std::printf("%s: %s", seedPath.filename().c_str(),
                            read ? (std::to_string(served.set.triangles.size()) + " triangles, " +
                                    std::to_string(served.set.looks.size()) + " looks").c_str()
                                 : served.reason.c_str());
                for (const std::string& note : served.notes) std::printf("; %s", note.c_str());
                std::printf("\n");
            }
        StopLibraryServer(server);
        return refused ? 1 : 0;
    }
    if (!shared.findingsFolder.empty()) fs::create_directories(shared.findingsFolder);
    if (!shared.slowFolder.empty()) fs::create_directories(shared.slowFolder);
    shared.tallies.resize(shared.families.size());
    for (const Family& family : shared.families) {
        ImportLimits limits = shared.limits;
        if (familyTimeouts.count(family.name)) limits.seconds = familyTimeouts[family.name];
        shared.familyLimits.push_back(limits);
    }
    // A server that ends must be a finding, not the end of this process.
    std::signal(SIGPIPE, SIG_IGN);
    const fs::path root = fs::path("/dev/shm").is_absolute() && fs::is_directory("/dev/shm")
                              ? fs::path("/dev/shm") / ("fence_soak." + std::to_string(::getpid()))
                              : fs::temp_directory_path() / ("fence_soak." + std::to_string(::getpid()));
    shared.start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int j = 0; j < jobs; ++j) threads.emplace_back(Job, std::ref(shared), j, root);
    double next = every;
    while (Elapsed(shared) < shared.seconds && !Done(shared)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (Elapsed(shared) >= next) {
            Report(shared, false);
            next += every;
        }
    }
    for (std::thread& t : threads) t.join();
    Report(shared, true);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    long findings = 0;
    for (const Tally& tally : shared.tallies) findings += tally.findings;
    return findings ? 1 : 0;
}
