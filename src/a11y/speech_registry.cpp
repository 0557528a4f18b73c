/*
 * Holds the ordered list of speech outputs and turns an entry into a backend, either by id or by
 * trying the automatic ones in turn. acquireBest and acquireBetterThan share one search; they
 * differ in where it ends and in whether the reason for a failure is passed on. The list is filled
 * at construction and not changed afterwards, so an id, which is derived from a position, keeps
 * its meaning for the life of the registry.
 */
#include "a11y/speech_backend.h"

#include "a11y/espeak_backend.h"
#include "a11y/silent_backend.h"
#include "a11y/speechd_backend.h"

#include <algorithm>

namespace sonvela::a11y {
namespace {

/// The first automatic output before `end` that starts, or null; `why` takes the first reason an
/// output gave for not starting.
std::unique_ptr<SpeechBackend> startFirstAutomatic(const std::vector<SpeechOutput>& outputs,
                                                   std::vector<SpeechOutput>::const_iterator end,
                                                   std::string& why) {
    for (auto output = outputs.begin(); output != end; ++output) {
        // Calling an empty std::function would throw, so an entry without a maker is passed over.
        if (!output->automatic || !output->make)
            continue;
        auto backend = output->make();
        if (!backend)
            continue;
        const int r = backend->initialize();
        if (r == kBackendStarted || r == kBackendAlreadyStarted)
            return backend;
        // Asked now because the failed backend is destroyed at the end of this round; a reason
        // already kept is not replaced.
        if (why.empty())
            why = backend->whyNotStarted();
    }
    return nullptr;
}

} // namespace

SpeechRegistry::SpeechRegistry(std::vector<SpeechOutput> outputs) : m_outputs(std::move(outputs)) {}

std::uint64_t SpeechRegistry::count() const {
    return m_outputs.size();
}

std::uint64_t SpeechRegistry::idAt(std::uint64_t index) const {
    // With three outputs, indexes 0 to 2 give ids 1 to 3, and index 3 gives 0, which exists()
    // rejects.
    return index < m_outputs.size() ? index + 1 : 0;
}

std::optional<std::string> SpeechRegistry::name(std::uint64_t id) const {
    if (!exists(id))
        return std::nullopt;
    return m_outputs[id - 1].name;
}

std::uint64_t SpeechRegistry::id(const std::string& name) const {
    for (std::size_t i = 0; i < m_outputs.size(); ++i) {
        if (m_outputs[i].name == name)
            return i + 1;
    }
    return 0;
}

bool SpeechRegistry::exists(std::uint64_t id) const {
    return id >= 1 && id <= m_outputs.size();
}

std::unique_ptr<SpeechBackend> SpeechRegistry::acquire(std::uint64_t id) const {
    if (!exists(id) || !m_outputs[id - 1].make)
        return nullptr;
    return m_outputs[id - 1].make();
}

Result<std::unique_ptr<SpeechBackend>> SpeechRegistry::acquireBest() const {
    std::string why;
    if (auto backend = startFirstAutomatic(m_outputs, m_outputs.end(), why))
        return backend;
    return Error{0, "no_speech_output", why.empty() ? kNoSpeechOutputText : why, {}};
}

std::unique_ptr<SpeechBackend> SpeechRegistry::acquireBetterThan(const std::string& inUse) const {
    std::string why;
    // In the default registry, "espeak-ng" in use means only speech-dispatcher is tried, and
    // "silent" means both others are. A name that is not registered yields end(), so the search
    // covers every automatic output.
    const auto inUseAt = std::find_if(m_outputs.begin(), m_outputs.end(),
                                      [&](const SpeechOutput& output) { return output.name == inUse; });
    return startFirstAutomatic(m_outputs, inUseAt, why);
}

std::unique_ptr<SpeechRegistry> makeDefaultSpeechRegistry(SoundOutputProbe probe) {
    std::vector<SpeechOutput> outputs;
    outputs.push_back({"speech-dispatcher", true, [] { return makeSpeechDispatcherBackend(); }});
    outputs.push_back({"espeak-ng", true, [probe = std::move(probe)] { return makeEspeakBackend(probe); }});
    outputs.push_back({"silent", false, [] { return makeSilentBackend(); }});
    return std::make_unique<SpeechRegistry>(std::move(outputs));
}

} // namespace sonvela::a11y
