#include "hangout/send_mix.h"

#include "hangout/pcm.h"
#include "hangout/program_sound.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace sonvela::hangout {
namespace {

/// Reads and throws away n floats without allocating.
void discard(audio::SpscRing<float>& ring, uint32_t n) {
    float scratch[512];
    while (n > 0) {
        const uint32_t got = ring.read(scratch, std::min<uint32_t>(n, 512));
        if (got == 0)
            break;
        n -= got;
    }
}

bool retryable(const std::string& text) {
    return text == "isn't running" || text == "isn't connected" || text == "stopped";
}

} // namespace

SendMix::Capture::Capture() : ring(2 * kSendRingFrames + 2) {}

SendMix::Capture::~Capture() = default;

void SendMix::Capture::onData(const float* frames, unsigned frameCount) {
    const size_t n = size_t(frameCount) * 2;
    float p = 0;
    for (size_t i = 0; i < n; ++i)
        p = std::max(p, std::fabs(frames[i]));
    if (p > level.load(std::memory_order_relaxed))
        level.store(p, std::memory_order_relaxed);
    // Whole frames only, and never more than one second waiting.
    const uint32_t used = ring.used();
    const uint32_t room = used >= 2 * kSendRingFrames ? 0 : (2 * kSendRingFrames - used) & ~1u;
    ring.write(frames, uint32_t(std::min<size_t>(n, room)));
}

SendMix::SendMix(size_t channels) : SendMix(channels, makeSendCapture, findAppProcess) {}

SendMix::SendMix(size_t channels, CaptureFactory factory, ProcessFinder finder)
    : m_channels(channels == 1 ? 1 : 2), m_factory(std::move(factory)), m_finder(std::move(finder)) {}

SendMix::~SendMix() {
    closeAll();
}

const std::vector<short>& SendMix::mix(const short* mic, size_t frames) {
    const float g = micMuted.load() ? 0.0f : micGain.load();
    m_mixBuffer.assign(2 * frames, 0.0f);
    float* buf = m_mixBuffer.data();
    for (size_t i = 0; i < frames; ++i) {
        const float v = float(mic[i]) * (1.0f / 32768.0f) * g;
        buf[2 * i] = v;
        buf[2 * i + 1] = v;
    }
    std::unique_lock lock(m_capturesMutex, std::try_to_lock);
    if (lock.owns_lock()) {
        float piece[512];
        for (auto& capture : m_captures) {
            auto& ring = capture->ring;
            uint32_t n = ring.used() / 2;
            if (n > kSendBacklogLimit) {
                discard(ring, 2 * (n - kSendBacklogKept));
                n = kSendBacklogKept;
            }
            const float s = capture->gain.load();
            size_t mixed = 0;
            while (n > 0 && mixed < frames) {
                const uint32_t want = uint32_t(std::min<size_t>({size_t(n), frames - mixed, 256}));
                const uint32_t got = ring.read(piece, 2 * want) / 2;
                if (got == 0)
                    break;
                for (uint32_t j = 0; j < 2 * got; ++j)
                    buf[2 * mixed + j] += s * piece[j];
                mixed += got;
                n -= got;
            }
        }
        lock.unlock();
    }
    float p = 0;
    for (float v : m_mixBuffer)
        p = std::max(p, std::fabs(v));
    if (m_limiterGain * p > 0.98f)
        m_limiterGain = 0.98f / p;
    else
        m_limiterGain = m_limiterGain + (1.0f - m_limiterGain) * 0.05f;
    m_out.resize(frames * m_channels);
    for (size_t i = 0; i < frames; ++i) {
        const float l = m_limiterGain * buf[2 * i];
        const float r = m_limiterGain * buf[2 * i + 1];
        if (m_channels == 2) {
            m_out[2 * i] = toPcm16(l);
            m_out[2 * i + 1] = toPcm16(r);
        } else {
            m_out[i] = toPcm16((l + r) * 0.5f);
        }
    }
    return m_out;
}

ExtraInput* SendMix::findSource(const std::string& name) {
    auto it = std::find_if(m_sources.begin(), m_sources.end(), [&](const auto& s) { return s.name == name; });
    return it == m_sources.end() ? nullptr : &*it;
}

const SendMix::Capture* SendMix::findCapture(const std::string& name) const {
    for (const auto& c : m_captures)
        if (c->name == name)
            return c.get();
    return nullptr;
}

std::optional<std::string> SendMix::noteFailure(const std::string& name, const std::string& text) {
    auto it = m_failures.find(name);
    if (it == m_failures.end() || it->second != text)
        spdlog::warn("send: {} {}", name, text);
    m_failures[name] = text;
    return text;
}

std::optional<std::string> SendMix::openSource(const ExtraInput& source) {
    auto capture = m_factory ? m_factory(source.kind) : nullptr;
    if (!capture || !capture->ring.ok())
        return noteFailure(source.name, "ran out of memory");
    capture->name = source.name;
    capture->gain.store(std::clamp(source.gain, 0.0f, 2.0f));
    if (source.kind == ExtraInput::Kind::App) {
        const auto pid = m_finder ? m_finder(source.name) : std::nullopt;
        if (!pid)
            return noteFailure(source.name, "isn't running");
        capture->processId = *pid;
    }
    if (auto failure = capture->open(source.name, capture->processId))
        return noteFailure(source.name, *failure);
    m_failures.erase(source.name);
    spdlog::info("send: {} open", source.name);
    std::lock_guard lock(m_capturesMutex);
    m_captures.push_back(std::move(capture));
    return std::nullopt;
}

void SendMix::closeSource(const std::string& name) {
    m_restarting.erase(name);
    std::unique_ptr<Capture> taken;
    {
        std::lock_guard lock(m_capturesMutex);
        auto it = std::find_if(m_captures.begin(), m_captures.end(),
                               [&](const auto& c) { return c->name == name; });
        if (it != m_captures.end()) {
            taken = std::move(*it);
            m_captures.erase(it);
        }
    }
    // Destroyed outside the lock: stopping a device or joining a capture thread may take a while.
}

void SendMix::closeAll() {
    m_restarting.clear();
    std::vector<std::unique_ptr<Capture>> taken;
    {
        std::lock_guard lock(m_capturesMutex);
        taken.swap(m_captures);
    }
}

bool SendMix::addSource(ExtraInput input) {
    if (findSource(input.name))
        return false;
    input.gain = std::isnan(input.gain) ? 1.0f : std::clamp(input.gain, 0.0f, 2.0f);
    m_sources.push_back(input);
    if (m_active && input.enabled)
        openSource(input);
    return true;
}

void SendMix::removeSource(const std::string& name) {
    closeSource(name);
    std::erase_if(m_sources, [&](const auto& s) { return s.name == name; });
    m_failures.erase(name);
}

void SendMix::setSources(std::vector<ExtraInput> inputs) {
    closeAll();
    m_sources = std::move(inputs);
    m_failures.clear();
    if (m_active)
        for (const auto& s : m_sources)
            if (s.enabled)
                openSource(s);
}

void SendMix::setSourceEnabled(const std::string& name, bool enabled) {
    auto* source = findSource(name);
    if (!source || source->enabled == enabled)
        return;
    source->enabled = enabled;
    m_failures.erase(name);
    if (!m_active)
        return;
    if (enabled)
        openSource(*source);
    else
        closeSource(name);
}

void SendMix::setSourceGain(const std::string& name, float gain) {
    auto* source = findSource(name);
    if (!source)
        return;
    gain = std::isnan(gain) ? 1.0f : std::clamp(gain, 0.0f, 2.0f);
    source->gain = gain;
    for (auto& c : m_captures)
        if (c->name == name)
            c->gain.store(gain);
}

void SendMix::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    m_failures.clear();
    if (!active) {
        closeAll();
        return;
    }
    // A copy: opening records failures but never changes the list itself.
    const auto sources = m_sources;
    for (const auto& s : sources)
        if (s.enabled)
            openSource(s);
}

SendMix::SourceState SendMix::sourceState(const std::string& name) const {
    auto it = std::find_if(m_sources.begin(), m_sources.end(), [&](const auto& s) { return s.name == name; });
    if (it == m_sources.end() || !it->enabled)
        return {SourceState::Off, {}};
    if (auto f = m_failures.find(name); f != m_failures.end())
        return {SourceState::Failed, f->second};
    const Capture* c = findCapture(name);
    if (!c)
        return {SourceState::NotRunning, {}};
    return {c->state == Capture::Starting ? SourceState::Opening : SourceState::Sending, {}};
}

float SendMix::level(const std::string& name) const {
    const Capture* c = findCapture(name);
    return c ? c->level.load() : 0.0f;
}

void SendMix::resetLevel(const std::string& name) {
    for (auto& c : m_captures)
        if (c->name == name)
            c->level.store(0.0f);
}

bool SendMix::isSending() const {
    if (!m_active)
        return false;
    return std::any_of(m_captures.begin(), m_captures.end(),
                       [](const auto& c) { return c->state == Capture::Capturing; });
}

SendMix::RefreshReport SendMix::refresh() {
    RefreshReport report;
    std::vector<std::pair<std::string, std::string>> toClose;
    for (auto& c : m_captures) {
        const int h = c->health();
        if (h == c->state)
            continue;
        const int old = c->state;
        c->state = h;
        if (h == Capture::Capturing) {
            spdlog::info("send: {} open", c->name);
            if (m_restarting.erase(c->name))
                report.restarted.push_back(c->name);
            else
                report.opened.push_back(c->name);
        } else if (h == Capture::Failed) {
            report.failed.emplace_back(c->name, c->failureText());
            toClose.emplace_back(c->name, c->failureText());
        } else if (h == Capture::Ended) {
            const std::string text = c->processId ? std::string("stopped") : c->failureText();
            if (old == Capture::Starting)
                report.failed.emplace_back(c->name, c->failureText());
            else
                report.stopped.push_back(c->name);
            toClose.emplace_back(c->name, text);
        }
    }
    for (const auto& [name, text] : toClose) {
        closeSource(name);
        noteFailure(name, text);
    }
    return report;
}

SendMix::HealthReport SendMix::checkHealth() {
    HealthReport report;
    if (!m_active)
        return report;
    const auto sources = m_sources;
    for (const auto& s : sources) {
        if (!s.enabled)
            continue;
        auto f = m_failures.find(s.name);
        if (f == m_failures.end()) {
            if (s.kind != ExtraInput::Kind::App)
                continue;
            const Capture* c = findCapture(s.name);
            if (!c)
                continue;
            const auto now = m_finder ? m_finder(s.name) : std::nullopt;
            const std::optional<unsigned> found = now ? std::optional<unsigned>(*now) : std::nullopt;
            if (found == c->processId)
                continue;
            closeSource(s.name);
            if (openSource(s))
                report.stopped.push_back(s.name);
            else
                spdlog::info("send: {} restarted", s.name);
        } else if (retryable(f->second)) {
            if (openSource(s))
                continue;
            if (s.kind == ExtraInput::Kind::App)
                m_restarting.insert(s.name);
            else
                report.sending.push_back(s.name);
        }
    }
    return report;
}

} // namespace sonvela::hangout
