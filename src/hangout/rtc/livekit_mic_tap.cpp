#include "hangout/rtc/livekit_mic_tap.h"

#include "hangout/rtc/livekit_client.h"

#include "livekit_ffi.pb.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace sonvela::rtc::livekit {
namespace {

// A tenth of a second of 10 ms frames may wait for the library's word; beyond that the microphone
// drops them rather than let the library's queue, and the delay to the others, grow.
constexpr int kMaxCapturesInFlight = 10;

} // namespace

struct MicTap::InFlight {
    InFlight(AudioFrame taken, std::shared_ptr<std::atomic<int>> counter)
        : frame(std::move(taken)), count(std::move(counter)) {
        count->fetch_add(1);
    }
    ~InFlight() { count->fetch_sub(1); }
    AudioFrame frame;
    std::shared_ptr<std::atomic<int>> count;
};

MicTap::MicTap(std::shared_ptr<Client> client, std::uint64_t sourceHandle, std::uint64_t run)
    : m_client(std::move(client)), m_run(run), m_sourceHandle(sourceHandle) {}

void MicTap::capture(AudioFrame frame, int timeoutMs) {
    if (frame.samples().empty() || m_muted.load())
        return; // nothing to send, and the library must never see a null buffer
    std::lock_guard sending(m_sendMutex);
    // A mute that came while this frame waited for the lock has sent its silence already.
    if (m_muted.load())
        return;
    m_lastShape = AudioFrame({}, frame.sampleRate(), frame.numChannels(), frame.samplesPerChannel());
    send(std::move(frame), timeoutMs);
}

void MicTap::setMuted(bool muted, int timeoutMs) {
    if (!muted || m_muted.exchange(true)) {
        m_muted.store(muted);
        return;
    }
    std::shared_ptr<Pending> last;
    {
        std::lock_guard sending(m_sendMutex);
        const int channels = m_lastShape.numChannels();
        const int perChannel = m_lastShape.samplesPerChannel();
        if (perChannel <= 0)
            return; // nothing was ever sent: there is no sound to end
        for (int i = 0; i < kMuteSilenceFrames; ++i) {
            try {
                send(AudioFrame(std::vector<int16_t>(std::size_t(channels) * std::size_t(perChannel), 0),
                                m_lastShape.sampleRate(), channels, perChannel),
                     timeoutMs);
            } catch (const std::exception&) {
                return; // the track is muted all the same: the library's mute still stops the sound
            }
        }
        std::lock_guard previous(m_previousMutex);
        last = m_previous;
    }
    // The media server drops what comes after the mute's word, and that word travels apart from
    // the sound, as quickly: told at once, it can overtake the silence, and the far end then
    // conceals the cut-off tone for a tenth of a second. The silence is in the library once its
    // word came; encoded and sent a few milliseconds later.
    if (last)
        last->wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)));
    std::this_thread::sleep_for(kMuteSilenceLead);
}

void MicTap::send(AudioFrame frame, int timeoutMs) {
    if (m_client->capturesInOrder()) {
        // The samples go with the capture and the frames stay in order beyond it: nothing to wait
        // for or keep, and a refusal is told by the client.
        std::shared_lock lock(m_mutex);
        if (m_closed)
            throw std::runtime_error("the microphone is unpublished");
        std::string error;
        if (!m_client->capture(m_sourceHandle, m_client->nextAsyncId(), frame, &error, m_run))
            throw std::runtime_error(error);
        return;
    }
    // The library runs each capture as a task of its own, so a frame goes only once the one before
    // it is in, or the two could change places. Ten milliseconds on, that word has nearly always come
    // already: the pump is not put to sleep and woken again for it, as it would be waiting for this
    // frame's own. A refusal of the frame before is reported here; that frame is the one lost.
    std::shared_ptr<Pending> previous;
    {
        std::lock_guard last(m_previousMutex);
        previous = std::move(m_previous);
    }
    std::optional<std::string> refused;
    if (previous) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        if (const auto* answer = previous->wait(deadline);
            answer && answer->capture_audio_frame().has_error())
            refused = answer->capture_audio_frame().error();
    }

    std::shared_lock lock(m_mutex);
    if (m_closed)
        throw std::runtime_error("the microphone is unpublished");
    if (m_inFlight->load() >= kMaxCapturesInFlight)
        throw std::runtime_error("LiveKit isn't taking frames");
    auto held = std::make_shared<InFlight>(std::move(frame), m_inFlight);
    const auto asyncId = m_client->nextAsyncId();
    auto pending = m_client->expect(asyncId);
    pending->keep(held);
    std::string error;
    if (!m_client->capture(m_sourceHandle, asyncId, held->frame, &error, m_run)) {
        m_client->forget(asyncId);
        throw std::runtime_error(error);
    }
    held.reset();
    {
        std::lock_guard last(m_previousMutex);
        m_previous = std::move(pending);
    }
    if (refused)
        throw std::runtime_error(*refused);
}

void MicTap::close() {
    std::unique_lock lock(m_mutex);
    m_closed = true;
}

} // namespace sonvela::rtc::livekit
