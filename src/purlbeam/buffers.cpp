// The buffer table: sounds decoded once into memory under a text key.
#include "purlbeam/engine_state.h"
#include "purlbeam/guard.h"

#include "platform/audio/decoder.h"
#include "platform/user_folders.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

namespace purlbeam {

namespace {

using sonvela::audio::Decoder;

// The debug log lives with the program's other logs in the user's data folder, never in whatever folder
// the process happens to run in.
void appendUnloadLine(const char* key, int stopped) {
    // The error code is taken but not looked at: without the folder fopen fails, the line is left
    // out and the unload goes on.
    std::error_code ec;
    const std::filesystem::path folder = sonvela::platform::userDataFolder("Sonvela") / "logs";
    std::filesystem::create_directories(folder, ec);
    FILE* f = std::fopen((folder / "purlbeam_debug.log").c_str(), "a");
    if (!f)
        return;
    std::fprintf(f, "[%lld] buffer_unload key=%s stopped_sources=%d\n",
                 static_cast<long long>(std::time(nullptr)), key, stopped);
    std::fflush(f);
    std::fclose(f);
}

// Empties slot i: asks the sources playing it to stop, marks the slot free, takes the sample
// pointers out and deletes the arrays after the mixer wait. The index must be valid. The log flag
// covers the stop requests as well as the log line. The key text stays behind, which does no harm
// because findBuffer() looks only at slots in use.
PbResult unloadIndex(int32_t i, bool log) {
    PbEngine& e = engine();
    PbBuffer& b = e.buffers[size_t(i)];
    int stopped = 0;
    if (log) {
        for (uint32_t k = 0; k < e.slotCount; ++k) {
            PbSource& s = e.slots[k];
            // A source with a stream is passed over, even if its bufferIndex equals i.
            if (s.state.load() == kPlaying && !s.hasStream.load() && s.bufferIndex == i) {
                // This is a request only; nothing here waits for the source to act on it.
                s.stopRequested.store(1);
                ++stopped;
            }
        }
        appendUnloadLine(b.key, stopped);
    }
    b.inUse.store(0);
    // The exchange leaves null in the table, so a block that starts later can't pick up an array
    // that is about to be deleted.
    float* mono = b.mono.exchange(nullptr);
    float* inter = b.interleaved.exchange(nullptr);
    // A block that began before the flag was cleared may still read the samples.
    waitMixerQuiescent();
    delete[] mono;
    delete[] inter;
    return PB_OK;
}

// Decodes into a free slot and publishes it as the last step. Until then the slot counts as free,
// so an early return leaves no half-filled buffer to be found.
PbResult storeDecoded(const char* key, Decoder* decoder, int32_t mode) {
    PbEngine& e = engine();
    if (!key || !*key || std::strlen(key) >= 128)
        return PB_ERROR_INVALID_ARGS;
    // The old buffer goes first, which also frees its slot: a key can be replaced when the table
    // is full.
    if (int32_t existing = findBuffer(key); existing >= 0)
        unloadIndex(existing, true);
    if (!decoder)
        return PB_ERROR_DECODE_FAILED;
    int32_t slot = -1;
    for (int32_t i = 0; i < kBufferCount; ++i)
        if (!e.buffers[size_t(i)].inUse.load()) {
            slot = i;
            break;
        }
    if (slot < 0)
        return PB_ERROR_OUT_OF_MEMORY;
    const auto length = decoder->lengthFrames();
    // An unknown or zero length is refused. The upper limit of 2147483648 frames, plus the 64
    // spare ones, still fits the 32-bit frameCount.
    if (!length || *length == 0 || *length > (uint64_t(1) << 31))
        return PB_ERROR_DECODE_FAILED;
    const uint32_t channels = decoder->channels();
    // A little room past the estimate: rate conversion may deliver a few frames more.
    const uint64_t capacity = *length + 64;
    // Capacity counts frames, so it is multiplied by the channels: 1000 stereo frames need 1064 *
    // 2 = 2128 floats. With nothrow, a lack of memory comes back as a result code.
    std::unique_ptr<float[]> samples(new (std::nothrow) float[capacity * channels]);
    if (!samples)
        return PB_ERROR_OUT_OF_MEMORY;
    // From here on the frames really delivered count, not the length announced.
    const uint64_t frames = decoder->read(samples.get(), capacity);
    if (frames == 0)
        return PB_ERROR_DECODE_FAILED;
    PbBuffer& b = e.buffers[size_t(slot)];
    std::memset(b.key, 0, sizeof b.key);
    std::strncpy(b.key, key, 127);
    b.frameCount = uint32_t(frames);
    b.channels = channels;
    b.sampleRate = e.sampleRate;
    float* mono = nullptr;
    // Every mode but 0 makes the mono mix, and every mode but 1 keeps the interleaved samples of a
    // sound with several channels. Mode -1, used by the calls without a mode, therefore gives both
    // for stereo and only the mono one for a single channel.
    if (mode != 0) {
        mono = new (std::nothrow) float[frames];
        if (!mono)
            return PB_ERROR_OUT_OF_MEMORY;
        // m is the peak of the mix, p the peak over the separate channels.
        float m = 0, p = 0;
        for (uint64_t f = 0; f < frames; ++f) {
            float sum = 0;
            for (uint32_t c = 0; c < channels; ++c) {
                const float v = samples[f * channels + c];
                sum += v;
                p = std::max(p, std::fabs(v));
            }
            mono[f] = channels == 1 ? sum : sum / float(channels);
            m = std::max(m, std::fabs(mono[f]));
        }
        // Averaging lowers the peak where channels differ: 0.8 left and 0 right mix to 0.4, and
        // the factor 0.8 / 0.4 = 2 restores it. Peaks of 0.0001 or less are left alone, so
        // channels that cancel out cause neither a division by zero nor a huge gain.
        if (channels > 1 && m > 0.0001f && p > 0.0001f && m < p)
            for (uint64_t f = 0; f < frames; ++f)
                mono[f] *= p / m;
    }
    float* inter = nullptr;
    // release() hands the array to the table; if it isn't kept, the unique_ptr deletes it on
    // return.
    if (mode != 1 && channels > 1)
        inter = samples.release();
    b.mono.store(mono);
    b.interleaved.store(inter);
    // Stored last, so whoever sees the flag set finds the key, the sizes and the pointers
    // complete.
    b.inUse.store(1);
    return PB_OK;
}

PbResult loadFile(const char* key, const char* path, int32_t mode) {
    if (!isRunning())
        return PB_ERROR_NOT_INITIALIZED;
    if (!key || !path)
        return PB_ERROR_INVALID_ARGS;
    // Checked before the file is opened, so a key that storeDecoded() would refuse costs no disk
    // access.
    if (!*key || std::strlen(key) >= 128)
        return PB_ERROR_INVALID_ARGS;
    auto decoder = Decoder::openFile(path, engine().sampleRate);
    if (!decoder)
        return PB_ERROR_DECODE_FAILED; // the old buffer under the key stays
    return storeDecoded(key, decoder.get(), mode);
}

} // namespace

// Returns the slot index, or -1 for a null key, a table not yet made or an unknown key.
// storeDecoded() unloads a key before storing it again, so the first match will do.
int32_t findBuffer(const char* key) {
    PbEngine& e = engine();
    if (!key || !e.buffers)
        return -1;
    for (int32_t i = 0; i < kBufferCount; ++i) {
        const PbBuffer& b = e.buffers[size_t(i)];
        if (b.inUse.load() && std::strcmp(b.key, key) == 0)
            return i;
    }
    return -1;
}

void unloadAllBuffers() {
    PbEngine& e = engine();
    if (!e.buffers)
        return;
    for (int32_t i = 0; i < kBufferCount; ++i)
        if (e.buffers[size_t(i)].inUse.load())
            e.buffers[size_t(i)].inUse.store(0);
    // One grace period for the whole table: no block still reads the samples freed below.
    waitMixerQuiescent();
    // This pass visits unused slots too; their pointers are null, and delete[] ignores null.
    for (int32_t i = 0; i < kBufferCount; ++i) {
        PbBuffer& b = e.buffers[size_t(i)];
        delete[] b.mono.exchange(nullptr);
        delete[] b.interleaved.exchange(nullptr);
    }
}

} // namespace purlbeam

using namespace purlbeam;

extern "C" {

PbResult pb_buffer_load_memory(const char* key, const void* data, size_t size) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        if (!key || !data || size == 0 || !*key || std::strlen(key) >= 128)
            return PB_ERROR_INVALID_ARGS;
        auto decoder = Decoder::openMemory(data, size, engine().sampleRate);
        if (!decoder)
            return PB_ERROR_DECODE_FAILED;
        return storeDecoded(key, decoder.get(), -1);
    });
}

PbResult pb_buffer_load_file(const char* key, const char* path) {
    return guarded([&]() -> PbResult { return loadFile(key, path, -1); });
}

PbResult pb_buffer_load_file_mode(const char* key, const char* path, int32_t mode) {
    return guarded([&]() -> PbResult { return loadFile(key, path, mode); });
}

PbResult pb_buffer_unload(const char* key) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        const int32_t i = findBuffer(key);
        if (i < 0)
            return PB_ERROR_BUFFER_NOT_FOUND;
        return unloadIndex(i, true);
    });
}

PbResult pb_buffer_unload_all(void) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        unloadAllBuffers();
        return PB_OK;
    });
}

} // extern "C"
