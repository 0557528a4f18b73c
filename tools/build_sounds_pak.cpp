// Builds a sounds.pak from a folder of sound files: each regular file under the folder becomes one
// entry, named by its path relative to the folder with "/" separators ("hangouts/join.wav").
//   sonvela_pak_builder <output sounds.pak> <folder>

#include "audio/sound_pack.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output sounds.pak> <folder>\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[2];
    std::map<std::string, std::vector<uint8_t>> entries;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "can't read %s\n", it->path().c_str());
            return 1;
        }
        entries[fs::relative(it->path(), folder).generic_string()] =
            std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (ec) {
        std::fprintf(stderr, "can't list %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    if (!sonvela::audio::writeSoundPack(argv[1], entries)) {
        std::fprintf(stderr, "can't write %s (a name with a tab or line break, or a write failure)\n",
                     argv[1]);
        return 1;
    }
    std::printf("%zu entries written to %s\n", entries.size(), argv[1]);
    return 0;
}
