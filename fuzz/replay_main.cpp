// Without libFuzzer (make test, or a compiler other than clang) each target runs
// every file of the folders and files it is given once (under the
// sanitizers in make fuzz); options meant for libFuzzer are passed over.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static void Run(const std::filesystem::path& path, long& runs) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    ++runs;
}

int main(int argc, char** argv) {
    long runs = 0;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        std::error_code error;
        if (std::filesystem::is_directory(argv[i], error)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[i], error))
                if (entry.is_regular_file()) Run(entry.path(), runs);
        } else if (std::filesystem::is_regular_file(argv[i], error)) {
            Run(argv[i], runs);
        }
    }
    std::printf("stat::number_of_executed_units: %ld\n", runs);
    return 0;
}
