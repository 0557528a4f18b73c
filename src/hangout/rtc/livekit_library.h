#pragma once
// The LiveKit client library's C interface as a table of its four functions, so a test can put a
// fake library in its place (and the program the LiveKit host's stand-ins, livekit_host.h), and
// the loader of the real one, which the host uses.

#include "core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace sonvela::rtc {

/// The library's C interface; every member is set. Answers to requests stay with the handle the
/// request returns until it is dropped, and are read before the thread asks again (through a host
/// they last only so long); results and room events come through the callback, on the library's
/// own threads.
struct LiveKitFunctions {
    using EventCallback = void (*)(const std::uint8_t* data, std::size_t length);
    /// A remote stream's frame: its samples, 16-bit and interleaved, lent for the call.
    using FrameCallback = void (*)(std::uint64_t streamHandle, const std::int16_t* samples, int sampleRate,
                                   int numChannels, int samplesPerChannel);

    void (*initialize)(EventCallback callback, bool captureLogs, const char* sdk,
                       const char* sdkVersion) = nullptr;
    std::uint64_t (*request)(const std::uint8_t* data, std::size_t length, const std::uint8_t** response,
                             std::size_t* responseLength) = nullptr;
    bool (*dropHandle)(std::uint64_t handle) = nullptr;
    void (*dispose)() = nullptr;

    // Sound in a form of its own, where the functions offer it (the LiveKit host's link; the library
    // itself has neither, and speaks only in its messages). Both are set or neither.

    /// From the next initialize on, remote frames come through `callback` rather than as events
    /// (an end of stream still comes as one, in order).
    void (*takeFrames)(FrameCallback callback) = nullptr;
    /// A capture into an audio source. The samples are taken before it returns, and the frames of
    /// a source reach the library in the order they were handed over. Only a refusal of the frame
    /// comes back, through the event callback, as the library's word on a capture request with that
    /// async id would. False when it couldn't be handed over.
    bool (*capture)(std::uint64_t sourceHandle, std::uint64_t asyncId, const std::int16_t* samples,
                    int sampleRate, int numChannels, int samplesPerChannel) = nullptr;
};

/// The member's sentences for a library that isn't there and for one that won't load.
Error liveKitMissing();
Error liveKitUnloadable();

/// The two files as the build puts them beside the program.
std::filesystem::path liveKitLibraryIn(const std::filesystem::path& folder);
std::filesystem::path napiInertIn(const std::filesystem::path& folder);

/// Loads the inert Node-API object (so the library's Node-API names resolve) and then the library,
/// and finds its four functions. Both stay loaded for the rest of the process. A missing or
/// unloadable file is an Error with a sentence for the member; the loader's own text goes to the log.
Result<LiveKitFunctions> loadLiveKitLibrary(const std::filesystem::path& library,
                                            const std::filesystem::path& napiInert);
/// The same for the files beside the running program.
Result<LiveKitFunctions> loadLiveKitLibraryBesideProgram();

} // namespace sonvela::rtc
