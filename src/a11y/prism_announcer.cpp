#include "a11y/prism_announcer.h"

#include "platform/clock.h"

#include <spdlog/spdlog.h>

namespace sonvela::a11y {

namespace {
// While automatic, the best output is looked for again at most this often, so a screen reader
// started after the program is picked up.
constexpr std::chrono::nanoseconds kRepickAfter{5'000'000'000};
} // namespace

PrismAnnouncer::PrismAnnouncer(std::unique_ptr<SpeechRegistry> registry)
    : PrismAnnouncer(std::move(registry), platform::systemClock()) {}

PrismAnnouncer::PrismAnnouncer(std::unique_ptr<SpeechRegistry> registry, const platform::Clock& clock)
    : m_context(std::move(registry)), m_clock(clock) {
    if (m_context) {
        selectBackend("");
    } else {
        spdlog::error("prism: init failed, announcements are disabled");
    }
}

PrismAnnouncer::~PrismAnnouncer() {
    m_backend.reset();
    m_context.reset();
}

bool PrismAnnouncer::selectBackend(const std::string& name) {
    if (!m_context)
        return false;
    m_backend.reset();
    m_requestedBackend = name;
    if (!name.empty()) {
        const auto id = m_context->id(name);
        if (m_context->exists(id)) {
            m_backend = m_context->acquire(id);
            if (m_backend) {
                const int r = m_backend->initialize();
                if (r != kBackendStarted && r != kBackendAlreadyStarted) {
                    spdlog::warn("prism: backend {} did not start ({})", name, r);
                    m_backend.reset();
                }
            }
        }
    } else {
        m_backend = m_context->acquireBest();
    }
    m_selectedAt = m_clock.now();
    const std::string current = m_backend ? backendName() : std::string("no backend");
    if (current != m_activeName) {
        spdlog::info("prism: using {}", current);
        m_activeName = current;
    }
    return m_backend != nullptr;
}

void PrismAnnouncer::speak(const std::string& text, int mode) {
    if (text.empty())
        return;
    m_lastSpoken = text;
    if (m_context && m_requestedBackend.empty() && m_clock.now() - m_selectedAt > kRepickAfter) {
        selectBackend("");
    }
    if (!m_backend)
        return;
    const bool interrupt = mode == kInterrupt;
    const int r = m_backend->output(text, interrupt);
    if (r == 0)
        return;
    spdlog::warn("prism: output failed on {} ({}), reselecting", backendName(), r);
    if (selectBackend(m_requestedBackend) && m_backend)
        m_backend->output(text, interrupt);
}

void PrismAnnouncer::stop() {
    if (m_backend)
        m_backend->stop();
}

std::string PrismAnnouncer::backendName() {
    return m_backend ? m_backend->name() : std::string();
}

std::vector<std::string> PrismAnnouncer::backendNames() {
    std::vector<std::string> names;
    if (!m_context)
        return names;
    const auto count = m_context->count();
    for (std::uint64_t i = 0; i < count; ++i) {
        if (auto name = m_context->name(m_context->idAt(i)))
            names.push_back(*name);
    }
    return names;
}

std::string PrismAnnouncer::lastText() {
    return m_lastSpoken;
}

} // namespace sonvela::a11y
