#pragma once
// The LiveKit library's own audio processing module (echo cancellation and its filters), run in
// this process. Its calls take the samples by address, so it can't run in the LiveKit host: the
// program loads the library itself for it. No room runs there: the library's runtime, which its
// first request starts, stays for the rest of the process, asleep.
//
// Threads: one module is used by one thread at a time (the microphone's pump); open may run on
// any thread but the UI's, as it loads the library from disk the first time.

#include "core/result.h"
#include "hangout/rtc/livekit_library.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sonvela::rtc {

class LiveKitApm {
public:
    struct Options {
        bool echoCanceller = true;
        bool gainController = false;
        bool highPassFilter = true;
        bool noiseSuppression = false;
    };

    /// A module over `functions` (the library's own, loaded in this process). An Error when the
    /// library refuses to make one.
    static Result<std::unique_ptr<LiveKitApm>> open(const LiveKitFunctions& functions,
                                                    const Options& options);
    /// The same over the library of `folder` (the program's), loaded on the first call and kept for
    /// the rest of the process; later calls use that library whatever folder they name.
    static Result<std::unique_ptr<LiveKitApm>> openIn(const std::filesystem::path& folder,
                                                      const Options& options);

    ~LiveKitApm();
    LiveKitApm(const LiveKitApm&) = delete;
    LiveKitApm& operator=(const LiveKitApm&) = delete;

    /// 10 ms of interleaved 16-bit samples, cleaned in place. The library's complaint when it refused.
    std::optional<std::string> processStream(std::int16_t* samples, std::size_t frames, int sampleRate,
                                             int channels);
    /// 10 ms of what is being played, as the reference. The module may write over the samples.
    std::optional<std::string> processReverseStream(std::int16_t* samples, std::size_t frames, int sampleRate,
                                                    int channels);
    std::optional<std::string> setStreamDelayMs(int delay);

private:
    LiveKitApm(LiveKitFunctions functions, std::uint64_t handle);
    std::optional<std::string> process(bool reverse, std::int16_t* samples, std::size_t frames,
                                       int sampleRate, int channels);

    LiveKitFunctions m_functions;
    std::uint64_t m_handle;
};

} // namespace sonvela::rtc
