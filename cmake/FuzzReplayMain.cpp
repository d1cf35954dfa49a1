// Replays fuzz inputs through a fuzz target without libFuzzer: each file
// named on the command line (or each file in a named folder) is one input.
// A g++ build uses it so every fuzz target compiles and its corpus runs
// clean in `make test`; long fuzzing runs use the clang build (make fuzz).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static int replayFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 1;
}

int main(int argc, char** argv)
{
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        std::string path = argv[i];
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            std::fprintf(stderr, "no such input: %s\n", path.c_str());
            return 1;
        }
        if (!S_ISDIR(st.st_mode)) {
            count += replayFile(path);
            continue;
        }
        if (DIR* d = opendir(path.c_str())) {
            while (auto* e = readdir(d))
                if (e->d_name[0] != '.')
                    count += replayFile(path + "/" + e->d_name);
            closedir(d);
        }
    }
    // The empty input is always worth one try.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("replayed %d inputs\n", count + 1);
    return 0;
}
