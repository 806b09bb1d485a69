// Runs one of the fuzz harnesses over files, without libFuzzer:
//   kelmar_fuzz_replay <harness> <file or folder>...
// Every file named, and every file inside each folder named, is passed to the harness once.
// The normal test run uses it to re-check the corpus kept in the repository. All harnesses
// share this one program, which keeps the test builds small.

#include "fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::map<std::string, kelmar::fuzz::HarnessEntry>& listedHarnesses()
{
    static std::map<std::string, kelmar::fuzz::HarnessEntry> harnesses;
    return harnesses;
}

bool replay(kelmar::fuzz::HarnessEntry harness, const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "Cannot read %s\n", path.c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Named before the run, so a crash report shows which input caused it.
    std::printf("replaying %s (%zu bytes)\n", path.c_str(), bytes.size());
    std::fflush(stdout);
    harness(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return true;
}

void printHarnessNames()
{
    std::fprintf(stderr, "The harnesses are:");
    for (const auto& [name, entry] : listedHarnesses())
        std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
}

} // namespace

bool kelmar::fuzz::listHarness(const char* name, HarnessEntry entry)
{
    if (!listedHarnesses().emplace(name, entry).second) {
        std::fprintf(stderr, "Two fuzz harnesses are named %s.\n", name);
        std::abort();
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Usage: %s <harness> <file or folder>...\n", argc > 0 ? argv[0] : "kelmar_fuzz_replay");
        printHarnessNames();
        return 2;
    }
    const auto found = listedHarnesses().find(argv[1]);
    if (found == listedHarnesses().end()) {
        std::fprintf(stderr, "There is no fuzz harness named %s.\n", argv[1]);
        printHarnessNames();
        return 2;
    }
    LLVMFuzzerInitialize(&argc, &argv);
    std::size_t replayed = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path argument(argv[i]);
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(argument)) {
            for (const auto& entry : std::filesystem::directory_iterator(argument))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(argument);
        }
        for (const auto& file : files) {
            if (!replay(found->second, file))
                return 1;
            ++replayed;
        }
    }
    if (replayed == 0) {
        std::fprintf(stderr, "No input was replayed: the corpus is empty or missing.\n");
        return 1;
    }
    std::printf("%zu inputs replayed without a fault\n", replayed);
    return 0;
}
