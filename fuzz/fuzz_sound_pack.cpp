// Feeds arbitrary bytes to the sound pack reader as a whole file, then reads every entry it lists.
#include "audio/sound_pack.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    spdlog::set_level(spdlog::level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/sonvela-fuzz-pack-" + std::to_string(getpid()) + ".pak";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    sonvela::audio::SoundPack pack(path);
    for (const auto& name : pack.names())
        (void)pack.read(name);
    (void)sonvela::audio::parseSoundPackIndex(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
