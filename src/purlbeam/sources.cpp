// The slot table: claiming, starting and stopping sources, their setters, the finished ring and the
// listener. Slots change hands only by compare-and-swap of their state word.
#include "purlbeam/engine_state.h"
#include "purlbeam/guard.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <thread>

namespace purlbeam {

namespace {

float clampf(float v, float lo, float hi) {
    // std::clamp would hand a NaN straight back, and it would then spread through the mix, so NaN
    // becomes the lower bound.
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

// A live source: the handle matches and the slot is not free.
PbSource* liveSlot(PbHandle h) {
    PbSource* s = slotOf(h);
    // A claimed slot counts as live too, not just a playing one.
    return s && s->state.load() != kFree ? s : nullptr;
}

} // namespace

// Needs the phonon context, HRTF, frame size and slot count in place, since each slot's effects
// are built from them. slotCount must be a power of two, because the finished ring masks and
// shifts by it.
PbResult createSlotTable() {
    PbEngine& e = engine();
    e.slots.reset(new (std::nothrow) PbSource[e.slotCount]);
    if (!e.slots)
        return PB_ERROR_OUT_OF_MEMORY;
    e.due.assign(e.slotCount, 0);
    phonon::Hrtf* hrtf = e.hrtf.load();
    for (uint32_t i = 0; i < e.slotCount; ++i) {
        PbSource& s = e.slots[i];
        s.binaural = phonon::BinauralEffect::create(*e.phonon, e.audio, *hrtf);
        s.direct = phonon::DirectEffect::create(e.audio, 1);
        if (!s.binaural || !s.direct) {
            // One failed effect drops the whole table, along with the effects already made, so
            // callers see either a full table or none.
            e.slots.reset();
            e.due.clear();
            return PB_ERROR_PHONON_FAILED;
        }
        // Four quarters of one block each, which the renderer divides between mono, direct, left
        // and right.
        s.work.assign(size_t(e.frameSize) * 4, 0.0f);
    }
    return PB_OK;
}

void releaseSlotTable() {
    PbEngine& e = engine();
    if (!e.slots)
        return;
    // Slots hold their streams as plain pointers, so destroying the table would not release them.
    // This has to come first.
    for (uint32_t i = 0; i < e.slotCount; ++i)
        releaseSlotStream(e.slots[i]);
    e.slots.reset();
    e.due.clear();
}

// Resolves a handle only while its generation matches, so a handle kept from an earlier use of the
// slot yields null. The state is not checked: a source that has ended is still found until the
// slot is claimed again, which pb_stop relies on to release its stream.
PbSource* slotOf(PbHandle h) {
    PbEngine& e = engine();
    if (h < 0 || !e.slots)
        return nullptr;
    const uint32_t index = pb_handle_index(h);
    // The top 16 bits must be 0, because a ring entry uses them for its stamp.
    if (index >= e.slotCount || (uint64_t(h) >> 48) != 0)
        return nullptr;
    PbSource& s = e.slots[index];
    return s.generation.load() == pb_handle_generation(h) ? &s : nullptr;
}

PbHandle handleOfSlot(uint32_t index) {
    return pb_make_handle(index, engine().slots[index].generation.load());
}

// A ring entry carries its handle (bits 0 to 47) and, in bits 48 to 63, the lap of the write index it was
// stored under plus one. The writer reserves a place, stores the entry, and only the stamp publishes it:
// a reader never takes a place whose entry has not been stored yet.
namespace {

uint32_t ringShift(uint32_t slots) {
    // The slot count is a power of two, so its trailing zero bits are its logarithm: 64 gives 6.
    return uint32_t(std::countr_zero(slots));
}

uint64_t ringStamp(uint32_t at, uint32_t slots) {
    // With 64 slots, write index 130 is in lap 2 and gets stamp 3. The stamp has 16 bits and
    // starts over after 65536 laps.
    return uint64_t(((at >> ringShift(slots)) + 1) & 0xffffu);
}

} // namespace

// May be called from several threads: fetch_add gives each its own place. It does not wait for the
// reader, so when the ring is full the oldest entries are overwritten. The release store pairs
// with the acquire load in pb_finished_sources.
void pushFinished(PbHandle h) {
    PbEngine& e = engine();
    if (!e.finished)
        return;
    const uint32_t at = e.finishedWrite.fetch_add(1);
    const uint64_t entry = (uint64_t(h) & 0xffffffffffffULL) | (ringStamp(at, e.slotCount) << 48);
    e.finished[at & (e.slotCount - 1)].store(int64_t(entry), std::memory_order_release);
}

void endSourceFromMixer(PbSource& s, uint32_t index) {
    PbEngine& e = engine();
    // The handle is taken while the slot is still this source's. Letting go is a compare-and-swap: when a
    // claim has taken the slot back meanwhile, that claim counted the end and the slot is no longer ours.
    const PbHandle h = handleOfSlot(index);
    int32_t expected = kPlaying;
    if (!s.state.compare_exchange_strong(expected, kFree))
        return;
    // Only the thread that won the swap gets here, so an end is counted and reported once.
    e.ended.fetch_add(1);
    pushFinished(h);
}

// Takes a free slot, or failing that one whose source has been asked to stop, and returns a handle
// with a new generation, or -1. The slot stays claimed, so the caller must pass it to startSlot or
// give it back with freeClaimedSlot.
PbHandle allocSlot() {
    PbEngine& e = engine();
    // The result is 64 bits wide so that -1 cannot be mistaken for an unsigned slot index.
    auto tryClaim = [&]() -> int64_t {
        for (uint32_t i = 0; i < e.slotCount; ++i) {
            int32_t expected = kFree;
            if (e.slots[i].state.compare_exchange_strong(expected, kClaimed))
                return i;
        }
        return -1;
    };
    int64_t index = tryClaim();
    bool tookBack = false;
    if (index < 0) {
        // Stopping sources are taken back straight from playing to claimed, so no other thread can claim
        // one while the mixer may still be rendering it. The first is kept; the rest are let go once the
        // mixer has left its block.
        const uint32_t ticket = e.reclaimTickets.fetch_add(1) + 1;
        for (uint32_t i = 0; i < e.slotCount; ++i) {
            PbSource& s = e.slots[i];
            if (!s.stopRequested.load())
                continue;
            int32_t expected = kPlaying;
            if (!s.state.compare_exchange_strong(expected, kClaimed))
                continue;
            s.stopRequested.store(0);
            // The end is counted here because the mixer's own swap from playing now fails and will
            // not count it.
            e.ended.fetch_add(1);
            e.reclaimed.fetch_add(1);
            tookBack = true;
            // The others are marked with this call's ticket, so the sweep below frees just the
            // slots taken here and not those another thread is reclaiming at the same time.
            // Tickets begin at 1, and 0 means unmarked.
            if (index < 0)
                index = i;
            else
                s.reclaimTicket.store(ticket);
        }
        if (tookBack) {
            // One wait serves all the slots taken back. Without it a slot could be reused while
            // the mixer is still reading its plain fields.
            waitMixerQuiescent();
            for (uint32_t i = 0; i < e.slotCount; ++i) {
                PbSource& s = e.slots[i];
                if (s.reclaimTicket.load() == ticket) {
                    s.reclaimTicket.store(0);
                    s.state.store(kFree);
                }
            }
        }
    }
    if (index < 0) {
        e.failedClaims.fetch_add(1);
        return -1;
    }
    PbSource& s = e.slots[index];
    uint32_t gen = s.generation.load() + 1;
    // From here on older handles to this slot no longer resolve. It is done only once the slot is
    // owned, so no other thread changes the generation at the same time.
    s.generation.store(gen);
    e.claims.fetch_add(1);
    // The mixer frees a slot without releasing its stream, so the previous source's stream may
    // still be attached.
    releaseSlotStream(s);
    return pb_make_handle(uint32_t(index), gen);
}

// Resets the slot's playback state and hands it to the mixer. The slot must be claimed by the
// caller, since plain fields are written here. Pitch and gain are stored as given, without the
// limits the setters apply.
PbResult startSlot(PbHandle h, int32_t bufferIndex, int32_t is2d, float x, float y, float z, int32_t loop,
                   float pitch, float gain, float maxDistance, uint32_t delayMs) {
    PbEngine& e = engine();
    PbSource* sp = slotOf(h);
    if (!sp)
        return PB_ERROR_INVALID_SOURCE;
    PbSource& s = *sp;
    s.bufferIndex = bufferIndex;
    s.maxDistance = maxDistance;
    s.loop = loop ? 1 : 0;
    s.is2d = is2d ? 1 : 0;
    s.playPosition = 0;
    s.x.store(x);
    s.y.store(y);
    s.z.store(z);
    s.pitch.store(pitch);
    s.gain.store(gain);
    // The targets equal the start values and the frame counts are 0, so no ramp left from the
    // previous source carries on.
    s.pitchTarget.store(pitch);
    s.gainTarget.store(gain);
    s.pitchStep.store(0);
    s.gainStep.store(0);
    s.pitchRampFrames.store(0);
    s.gainRampFrames.store(0);
    s.stopRequested.store(0);
    s.paused.store(0);
    s.hasArea.store(0);
    s.muffle.store(0);
    s.muffleState = 0;
    s.dirX.store(0);
    s.dirY.store(0);
    s.dirZ.store(1);
    s.dirWeight.store(0);
    s.dirPower.store(1);
    // Short fades hide clicks: 5 ms for loops and 2 ms for one-shots. At 48000 Hz that is 240 and
    // 96 frames, and at 44100 Hz the integer division gives 220 and 88. At least one frame is
    // kept.
    const uint32_t fade = std::max<uint32_t>(1, (loop ? 5u : 2u) * e.sampleRate / 1000u);
    s.fadeInPos = 0;
    s.fadeInLen = fade;
    s.fadingOut = 0;
    s.fadeOutPos = 0;
    s.fadeOutLen = fade;
    s.tailLeft = 0;
    s.ownerEntity.store(-1);
    s.binaural->reset();
    s.direct->reset();
    // Counted on the mixer's clock: a delay of 250 ms at 48000 Hz starts 12000 frames after the
    // current count. 0 means no delay. The cast keeps the product in 64 bits, so long delays do
    // not overflow.
    s.startFrame.store(delayMs ? e.mixedFrames.load() + uint64_t(delayMs) * e.sampleRate / 1000u : 0);
    // Has to be last: a thread that sees kPlaying here also sees all the fields written before it.
    s.state.store(kPlaying);
    return PB_OK;
}

void freeClaimedSlot(PbHandle h) {
    if (PbSource* s = slotOf(h)) {
        int32_t expected = kClaimed;
        // Swapping from claimed only means that a slot already playing is left alone.
        s->state.compare_exchange_strong(expected, kFree);
    }
}

// Overwrites the pointer without releasing what was there. allocSlot has already done that for a
// fresh claim.
void attachStream(PbSource& s, PbStream* stream) {
    s.stream.store(stream);
    s.hasStream.store(stream ? 1 : 0);
}

// Takes over the stream whatever the outcome: both failure paths release it, so the caller must
// not. The handle is written on success only.
PbResult startStreamSlot(PbStream* stream, int32_t is2d, float x, float y, float z, int32_t loop, float pitch,
                         float gain, float maxDistance, PbHandle* handle) {
    PbHandle h = allocSlot();
    if (h < 0) {
        streamRelease(stream);
        return PB_ERROR_NO_FREE_SOURCE;
    }
    PbSource* s = slotOf(h);
    // Attached before startSlot makes the slot playing. Otherwise the mixer could find neither a
    // stream nor a buffer and end the source at once.
    attachStream(*s, stream);
    PbResult r = startSlot(h, -1, is2d, x, y, z, loop, pitch, gain, maxDistance, 0);
    if (r != PB_OK) {
        releaseSlotStream(*s);
        freeClaimedSlot(h);
        return r;
    }
    if (handle)
        *handle = h;
    return PB_OK;
}

// The caller must already have unhooked the pointer, so that no new user can find it. Then the two
// waits cover those who found it earlier. It blocks until they are done.
static void finishRelease(PbSource& s, PbStream* p) {
    // Pushers that found the voice before it was unhooked finish first; then any mixer block that may
    // still be reading it.
    while (s.streamUsers.load() != 0)
        std::this_thread::yield();
    waitMixerQuiescent();
    streamRelease(p);
}

void releaseSlotStream(PbSource& s) {
    // The exchange hands the pointer to one caller only, so two threads releasing the same slot
    // cannot both free the stream.
    PbStream* p = s.stream.exchange(nullptr);
    s.hasStream.store(0);
    if (p)
        finishRelease(s, p);
}

bool releaseStreamOfFreeSlot(PbSource& s, uint32_t generation) {
    // Only while the slot is still free under the same generation: a claimer bumps the generation before it
    // attaches a new stream, so a stream loaded here and then confirmed by the checks is the old one.
    PbStream* p = s.stream.load();
    if (!p || s.state.load() != kFree || s.generation.load() != generation)
        return false;
    // Fails when another thread has unhooked the stream since the load, and that thread then
    // releases it.
    if (!s.stream.compare_exchange_strong(p, nullptr))
        return false;
    s.hasStream.store(0);
    finishRelease(s, p);
    return true;
}

} // namespace purlbeam

using namespace purlbeam;

extern "C" {

// Output pointers may be null. The slots are read one by one while others change them, so the
// counts are not an exact snapshot of one moment.
PbResult pb_source_counts(int32_t* freeSlots, int32_t* playing, int32_t* claimed, int32_t* stopping,
                          int32_t* reserved, uint64_t* claims, uint64_t* ended, uint64_t* failedClaims,
                          uint64_t* reclaimedOut) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        int32_t f = 0, p = 0, c = 0, st = 0;
        for (uint32_t i = 0; i < e.slotCount; ++i) {
            const int32_t state = e.slots[i].state.load();
            f += state == kFree;
            p += state == kPlaying;
            c += state == kClaimed;
            // The flag is counted whatever the state, so this figure overlaps the others.
            st += e.slots[i].stopRequested.load() != 0;
        }
        if (freeSlots)
            *freeSlots = f;
        if (playing)
            *playing = p;
        if (claimed)
            *claimed = c;
        if (stopping)
            *stopping = st;
        if (reserved)
            *reserved = 0;
        if (claims)
            *claims = e.claims.load();
        if (ended)
            *ended = e.ended.load();
        if (failedClaims)
            *failedClaims = e.failedClaims.load();
        if (reclaimedOut)
            *reclaimedOut = e.reclaimed.load();
        return PB_OK;
    });
}

static PbResult playBuffer(const char* key, int32_t is2d, float x, float y, float z, int32_t loop,
                           float pitch, float gain, float maxDistance, uint32_t delayMs, PbHandle* handle) {
    // Set before the first check, so a failed call leaves a handle that slotOf rejects.
    if (handle)
        *handle = -1;
    if (!isRunning())
        return PB_ERROR_NOT_INITIALIZED;
    if (!key)
        return PB_ERROR_INVALID_ARGS;
    // The buffer is looked up before a slot is claimed, so an unknown key has nothing to give back
    // and does not take over a stopping source.
    const int32_t buffer = findBuffer(key);
    if (buffer < 0)
        return PB_ERROR_BUFFER_NOT_FOUND;
    PbHandle h = allocSlot();
    if (h < 0)
        return PB_ERROR_NO_FREE_SOURCE;
    PbResult r = startSlot(h, buffer, is2d, x, y, z, loop, pitch, gain, maxDistance, delayMs);
    if (r != PB_OK) {
        freeClaimedSlot(h);
        return r;
    }
    if (handle)
        *handle = h;
    return PB_OK;
}

PbResult pb_play_3d(const char* key, float x, float y, float z, int32_t loop, float pitch, float gain,
                    float maxDistance, uint32_t delayMs, PbHandle* handle) {
    return guarded([&]() -> PbResult {
        return playBuffer(key, 0, x, y, z, loop, pitch, gain, maxDistance, delayMs, handle);
    });
}

PbResult pb_play_2d(const char* key, int32_t loop, float pitch, float gain, uint32_t delayMs,
                    PbHandle* handle) {
    // Position and maximum distance are 0, because the range test is skipped for 2D sources.
    return guarded(
        [&]() -> PbResult { return playBuffer(key, 1, 0, 0, 0, loop, pitch, gain, 0, delayMs, handle); });
}

// A handle that no longer resolves is not an error, so stopping twice does no harm. A source that
// has not started is ended right here, and one that is playing gets a flag for the mixer to act
// on.
PbResult pb_stop(PbHandle handle) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        PbSource* s = slotOf(handle);
        if (!s)
            return PB_OK;
        const int32_t state = s->state.load();
        if (state == kFree) {
            releaseStreamOfFreeSlot(*s, pb_handle_generation(handle));
            return PB_OK;
        }
        if (state != kPlaying)
            return PB_OK;
        if (s->startFrame.load() > e.mixedFrames.load()) {
            int32_t expected = kPlaying;
            // Claiming the slot keeps both the mixer and other claimers from taking it until the
            // end has been recorded.
            if (s->state.compare_exchange_strong(expected, kClaimed)) {
                // The mixer may have found it due in a block that began after the check above.
                waitMixerQuiescent();
                s->startFrame.store(0);
                e.ended.fetch_add(1);
                // Reported before the slot is freed, while the handle still belongs to this
                // source.
                pushFinished(handle);
                s->state.store(kFree);
            }
            return PB_OK;
        }
        s->stopRequested.store(1);
        // A streamed source waits for the mixer to let go, up to 20 sleeps of 1 ms. If the slot is
        // still not free, the stream stays attached and is released by the slot's next claim or
        // when the table goes.
        if (s->hasStream.load()) {
            for (int i = 0; i < 20 && s->state.load() != kFree; ++i)
                pb_sleep_ms(1);
            // Only release what this handle still owns: the slot may have been claimed again meanwhile.
            releaseStreamOfFreeSlot(*s, pb_handle_generation(handle));
        }
        return PB_OK;
    });
}

PbResult pb_stop_all(void) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        for (uint32_t i = 0; i < e.slotCount; ++i)
            if (e.slots[i].state.load() != kFree)
                e.slots[i].stopRequested.store(1);
        // One wait for all sources instead of one each. Slots still not free afterwards are passed
        // over below and keep their streams for now.
        pb_sleep_ms(15);
        for (uint32_t i = 0; i < e.slotCount; ++i)
            releaseStreamOfFreeSlot(e.slots[i], e.slots[i].generation.load());
        return PB_OK;
    });
}

// Returns from the enclosing lambda and leaves s defined for the lines after it. A source that has
// ended counts as success, because it can finish at any moment between two calls.
#define PB_WITH_LIVE(handle)                                                                                 \
    if (!isRunning())                                                                                        \
        return PB_ERROR_NOT_INITIALIZED;                                                                     \
    PbSource* s = liveSlot(handle);                                                                          \
    if (!s)                                                                                                  \
        return PB_OK;

PbResult pb_pause(PbHandle handle) {
    return guarded([&]() -> PbResult {
        PB_WITH_LIVE(handle);
        s->paused.store(1);
        return PB_OK;
    });
}

PbResult pb_resume(PbHandle handle) {
    return guarded([&]() -> PbResult {
        PB_WITH_LIVE(handle);
        s->paused.store(0);
        return PB_OK;
    });
}

// Paused sources and those waiting for their start frame count as playing. One that has been asked
// to stop does not, even while its fade or tail is still heard.
int pb_is_playing(PbHandle handle) {
    return guardedOr<int>(0, [&]() -> int {
        if (!isRunning())
            return 0;
        PbSource* s = liveSlot(handle);
        return s && !s->stopRequested.load() ? 1 : 0;
    });
}

PbResult pb_source_set_gain(PbHandle handle, float gain) {
    return guarded([&]() -> PbResult {
        PB_WITH_LIVE(handle);
        s->gain.store(clampf(gain, 0, 1));
        return PB_OK;
    });
}

PbResult pb_source_set_pitch(PbHandle handle, float pitch) {
    return guarded([&]() -> PbResult {
        PB_WITH_LIVE(handle);
        // The lower limit keeps the play position moving, so a one-shot always reaches its end.
        // NaN becomes 0.1.
        s->pitch.store(clampf(pitch, 0.1f, 4));
        return PB_OK;
    });
}

PbResult pb_source_set_position(PbHandle handle, float x, float y, float z) {
    return guarded([&]() -> PbResult {
        PB_WITH_LIVE(handle);
        s->x.store(x);
        s->y.store(y);
        s->z.store(z);
        return PB_OK;
    });
}

PbResult pb_source_set_directivity(PbHandle handle, float dx, float dy, float dz, float weight, float power) {
    return guarded([&]() -> PbResult {
        PB_WITH_LIVE(handle);
        const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Written as a negated comparison so that a NaN length also lands here. The fallback axis
        // is the one startSlot sets.
        if (!(len > 0.001f)) {
            dx = 0;
            dy = 0;
            dz = 1;
        } else {
            dx /= len;
            dy /= len;
            dz /= len;
        }
        s->dirX.store(dx);
        s->dirY.store(dy);
        s->dirZ.store(dz);
        s->dirWeight.store(clampf(weight, 0, 1));
        // NaN becomes 1, the value for which the renderer skips pow.
        s->dirPower.store(std::isnan(power) ? 1.0f : std::max(power, 0.1f));
        return PB_OK;
    });
}

PbResult pb_source_clear_directivity(PbHandle handle) {
    return guarded([&]() -> PbResult {
        PB_WITH_LIVE(handle);
        // The weight alone switches the effect off; the axis and power are kept but not read.
        s->dirWeight.store(0);
        return PB_OK;
    });
}

PbResult pb_source_set_muffle(PbHandle handle, float amount) {
    return guarded([&]() -> PbResult {
        PB_WITH_LIVE(handle);
        s->muffle.store(clampf(amount, 0, 1));
        return PB_OK;
    });
}

PbResult pb_source_set_area(PbHandle handle, float minX, float minY, float minZ, float maxX, float maxY,
                            float maxZ) {
    return guarded([&]() -> PbResult {
        PB_WITH_LIVE(handle);
        // Minima go to places 0 to 2 and maxima to 3 to 5, as the renderer expects. Each minimum
        // must not exceed its maximum, because the pairs are passed to std::clamp.
        const float v[6] = {minX, minY, minZ, maxX, maxY, maxZ};
        for (int i = 0; i < 6; ++i)
            s->area[i].store(v[i]);
        s->hasArea.store(1);
        return PB_OK;
    });
}

PbResult pb_source_clear_area(PbHandle handle) {
    return guarded([&]() -> PbResult {
        PB_WITH_LIVE(handle);
        // The source goes back to its own position, which the area did not change.
        s->hasArea.store(0);
        return PB_OK;
    });
}

// Copies out up to max handles of ended sources, oldest first, and returns their number. The read
// index is loaded at the start and stored at the end, so calls must not overlap.
int32_t pb_finished_sources(PbHandle* handles, int32_t max) {
    return guardedOr<int32_t>(0, [&]() -> int32_t {
        if (!isRunning() || !handles || max <= 0)
            return 0;
        PbEngine& e = engine();
        if (!e.finished)
            return 0;
        int32_t n = 0;
        uint32_t r = e.finishedRead.load();
        const uint32_t w = e.finishedWrite.load();
        // A ring that was overrun keeps only its newest slot count entries.
        if (w - r > e.slotCount)
            r = w - e.slotCount;
        while (r != w && n < max) {
            const uint64_t entry =
                uint64_t(e.finished[r & (e.slotCount - 1)].load(std::memory_order_acquire));
            // The signed 16-bit difference also works where stamps start over: expecting 65535 and
            // finding 1 gives 2, a newer lap. Expecting 3, a 2 means the place still holds the
            // previous lap.
            const auto lag = int16_t(uint16_t(entry >> 48) - uint16_t(ringStamp(r, e.slotCount)));
            if (lag < 0)
                break; // reserved but not stored yet: taken by a later call
            if (lag == 0)
                handles[n++] = PbHandle(entry & 0xffffffffffffULL);
            ++r; // a newer lap overwrote it: the ring was overrun
        }
        // Entries that did not fit in the caller's array stay in the ring for the next call.
        e.finishedRead.store(r);
        return n;
    });
}

PbResult pb_listener_set_position(float x, float y, float z) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        e.lx.store(x);
        e.ly.store(y);
        e.lz.store(z);
        return PB_OK;
    });
}

// Stored as given. The renderer takes the cross product of the two vectors without normalising, so
// pass unit vectors at right angles.
PbResult pb_listener_set_orientation(float fx, float fy, float fz, float ux, float uy, float uz) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEngine& e = engine();
        e.fx.store(fx);
        e.fy.store(fy);
        e.fz.store(fz);
        e.ux.store(ux);
        e.uy.store(uy);
        e.uz.store(uz);
        return PB_OK;
    });
}

PbResult pb_set_master_gain(float gain) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        // NaN becomes 0, which is silence rather than a spoiled mix.
        engine().masterGain.store(clampf(gain, 0, 1));
        return PB_OK;
    });
}

PbResult pb_set_rear_pitch(float factor) {
    return guarded([&]() -> PbResult {
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        // A factor of 1 switches the effect off, as the renderer ignores values from 0.999 up.
        engine().rearPitch.store(clampf(factor, 0.5f, 1));
        return PB_OK;
    });
}

} // extern "C"
