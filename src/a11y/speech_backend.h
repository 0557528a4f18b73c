#pragma once
// The speech-output registry the announcer drives: named outputs, each acquired as a backend that is
// initialised, spoken through, stopped and freed. The program's outputs are speech-dispatcher,
// espeak-ng and a silent one; tests register recording outputs instead.

#include "a11y/sound_output_probe.h"
#include "core/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sonvela::a11y {

/// Results of SpeechBackend::initialize that mean the output is usable.
inline constexpr int kBackendStarted = 0;
inline constexpr int kBackendAlreadyStarted = 15;
/// A generic failure code of the outputs of this program.
inline constexpr int kBackendFailed = 1;
/// What a member is told when no output is in use and none said why.
inline constexpr const char* kNoSpeechOutputText = "No speech output is working.";

/// One acquired output. Freed by destroying it.
class SpeechBackend {
public:
    virtual ~SpeechBackend() = default;
    /// 0 or 15 when the output is usable, anything else when it did not start.
    virtual int initialize() = 0;
    /// 0 when spoken, anything else on failure.
    virtual int output(const std::string& text, bool interrupt) = 0;
    virtual void stop() = 0;
    virtual std::string name() const = 0;
    /// After an initialize that failed: why, in one sentence for the member; empty when unknown.
    virtual std::string whyNotStarted() const { return {}; }
};

/// How to make one registered output.
struct SpeechOutput {
    std::string name;
    /// Considered by acquireBest; outputs that never speak (silent) are only chosen by name.
    bool automatic = true;
    std::function<std::unique_ptr<SpeechBackend>()> make;
};

/// The registry of outputs, in preference order (the first is the best).
class SpeechRegistry {
public:
    explicit SpeechRegistry(std::vector<SpeechOutput> outputs);

    std::uint64_t count() const;
    /// The id of the output at `index`; ids are index + 1, 0 names nothing.
    std::uint64_t idAt(std::uint64_t index) const;
    /// The output's name, or none for an unknown id.
    std::optional<std::string> name(std::uint64_t id) const;
    /// The id for a name, 0 when no output has it.
    std::uint64_t id(const std::string& name) const;
    bool exists(std::uint64_t id) const;
    /// A fresh backend for the output, not yet initialised; null when the id is unknown.
    std::unique_ptr<SpeechBackend> acquire(std::uint64_t id) const;
    /// The first automatic output, in registry order, that initialises. When none does, the error's
    /// message is why, as the first output that knew said it.
    Result<std::unique_ptr<SpeechBackend>> acquireBest() const;
    /// The first automatic output ranked before the one named `inUse` that initialises; null when
    /// none does, or when `inUse` is already the best.
    std::unique_ptr<SpeechBackend> acquireBetterThan(const std::string& inUse) const;

private:
    std::vector<SpeechOutput> m_outputs;
};

/// The program's registry: "speech-dispatcher", "espeak-ng", then "silent" (by name only). espeak-ng
/// asks `probe` whether a sound output opens before it starts.
std::unique_ptr<SpeechRegistry> makeDefaultSpeechRegistry(SoundOutputProbe probe = probeSoundOutput);

} // namespace sonvela::a11y
