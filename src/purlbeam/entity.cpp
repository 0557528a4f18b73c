// The entity layer: things at positions that own sounds, started and stopped by hearing range.
#include "purlbeam/entity_world.h"
#include "purlbeam/guard.h"

#include "purlbeam/engine_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace purlbeam {

namespace {

// Creates the entity world on first use, so every caller has to handle null, which comes back only
// when that allocation fails. Once entityShutdown has dropped the world, the next call builds an
// empty one.
PbEntityWorld* world() {
    PbEngine& e = engine();
    if (!e.entities) {
        auto* w = new (std::nothrow) PbEntityWorld;
        if (!w)
            return nullptr;
        // Zeroing marks each entity and sound as unused. It has to come before the two lines
        // below, since it would overwrite the cleared index and the -1.
        std::memset(static_cast<void*>(w), 0, sizeof *w);
        w->index.clear();
        // -1 stands for no listener; the 0 left by the zeroing would name the entity with id 0.
        w->listenerId = -1;
        e.entities.reset(w);
    }
    return e.entities.get();
}

// Looks the id up in the index, which maps it to a position in `entities`. The index therefore has
// to change together with `used`, as create, destroy and clear do.
PbEntity* find(PbEntityWorld& w, uint64_t id) {
    const int32_t i = w.index.find(id);
    return i >= 0 ? &w.entities[i] : nullptr;
}

PbEntity* listenerEntity(PbEntityWorld& w) {
    return w.listenerId < 0 ? nullptr : find(w, uint64_t(w.listenerId));
}

// Returns 0 while no listener is set, so the play calls treat the entity as in range. rangeCheck
// tests for a listener itself and does not rely on this.
float distanceToListener(PbEntityWorld& w, const PbEntity& ent) {
    PbEntity* l = listenerEntity(w);
    if (!l)
        return 0;
    const float dx = ent.x - l->x, dy = ent.y - l->y, dz = ent.z - l->z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Clearing first and copying at most cap - 1 characters keeps the text terminated; longer text is
// cut. A null `src` gives an empty string, which is how keepSound marks a sound as having no key
// or no url.
void copyText(char* dst, size_t cap, const char* src) {
    std::memset(dst, 0, cap);
    if (src)
        std::strncpy(dst, src, cap - 1);
}

// Only the first 63 characters of a name count: two names that differ after that refer to the same
// sound.
PbEntitySound* findSound(PbEntity& ent, const char* name) {
    if (!name)
        return nullptr;
    for (int i = 0; i < ent.soundCount; ++i)
        if (ent.sounds[i].used && std::strncmp(ent.sounds[i].name, name, 63) == 0)
            return &ent.sounds[i];
    return nullptr;
}

// Hands out the first gap and raises soundCount where needed. soundCount is one past the highest
// slot ever used, not the number of sounds: with slots 0 and 2 in use it is 3, and filling slot 1
// leaves it at 3. The slot is not reserved until keepSound sets `used`.
PbEntitySound* freeSound(PbEntity& ent) {
    for (int i = 0; i < kEntitySounds; ++i)
        if (!ent.sounds[i].used) {
            ent.soundCount = std::max(ent.soundCount, i + 1);
            return &ent.sounds[i];
        }
    return nullptr;
}

// The named sound of entity `id`, or the error to hand back: no engine, no such entity, no such sound.
PbResult entitySound(uint64_t id, const char* name, PbEntitySound*& snd) {
    PbEntityWorld* w = world();
    if (!w)
        return PB_ERROR_NOT_INITIALIZED;
    PbEntity* ent = find(*w, id);
    if (!ent)
        return PB_ERROR_INVALID_ARGS;
    snd = findSound(*ent, name);
    return snd ? PB_OK : PB_ERROR_INVALID_ARGS;
}

// Sets the owner on the source and hands on the entity's muffle, so that an amount set while the
// entity was silent takes effect once a sound starts. Amounts up to 0.001 are not sent.
void tagSource(PbSource& s, PbHandle h, const PbEntity& ent, bool muffled) {
    s.ownerEntity.store(int64_t(ent.id));
    if (muffled && ent.muffle > 0.001f)
        pb_source_set_muffle(h, ent.muffle);
}

void tagSlot(PbHandle h, const PbEntity& ent, bool is3d) {
    if (PbSource* s = slotOf(h))
        tagSource(*s, h, ent, is3d);
}

// Stops the voices but keeps the records: `used` stays set, so startNamed can bring the loops back
// later. Clearing soundsStarted is what lets rangeCheck do that.
void stopNamed(PbEntity& ent) {
    for (int i = 0; i < ent.soundCount; ++i) {
        if (ent.sounds[i].handle >= 0)
            pb_stop(ent.sounds[i].handle);
        ent.sounds[i].handle = -1;
    }
    ent.soundsStarted = 0;
}

// One-shots are stopped and forgotten, while named sounds only lose their handles. The whole
// handle array is reset to -1, not just the counted part.
void stopAll(PbEntity& ent) {
    for (int i = 0; i < ent.oneShotCount; ++i)
        pb_stop(ent.oneShots[i]);
    for (auto& h : ent.oneShots)
        h = -1;
    ent.oneShotCount = 0;
    stopNamed(ent);
}

// Starts each recorded loop that has no handle. A named sound that does not loop is never started
// from here, so it does not replay when the listener comes back into range.
void startNamed(PbEntity& ent) {
    for (int i = 0; i < ent.soundCount; ++i) {
        PbEntitySound& snd = ent.sounds[i];
        // A handle of 0 or more means the sound was already started; skipping it prevents a second
        // voice for the same record.
        if (!snd.used || !snd.loop || snd.handle >= 0)
            continue;
        PbHandle h = -1;
        // A recorded url decides for the stream calls, an empty one for the buffer calls. The
        // listener's own sounds play in 2D because they have no distance to the listener.
        if (snd.url[0])
            ent.listener
                ? pb_play_url_2d(snd.url, 1, snd.pitch, snd.gain, &h)
                : pb_play_url_3d(snd.url, ent.x, ent.y, ent.z, 1, snd.pitch, snd.gain, snd.maxDistance, &h);
        else
            ent.listener
                ? pb_play_2d(snd.key, 1, snd.pitch, snd.gain, 0, &h)
                : pb_play_3d(snd.key, ent.x, ent.y, ent.z, 1, snd.pitch, snd.gain, snd.maxDistance, 0, &h);
        snd.handle = h;
        // h stays negative when nothing was started, and the slot may not be found; the ramp state
        // is copied only onto a real slot.
        if (PbSource* s = h >= 0 ? slotOf(h) : nullptr) {
            tagSource(*s, h, ent, true);
            // Restores the recorded ramp, so one that was set while the sound was silent runs from
            // its start value. With pitch 1.0, target 2.0 and 100 frames the step is 0.01. The
            // frame counts go last because they set the mixer stepping.
            s->pitchTarget.store(snd.pitchTarget);
            s->gainTarget.store(snd.gainTarget);
            s->pitchStep.store(snd.pitchStep);
            s->gainStep.store(snd.gainStep);
            s->pitchRampFrames.store(snd.pitchRampFrames);
            s->gainRampFrames.store(snd.gainRampFrames);
        }
    }
    // Set even if a start failed, so rangeCheck does not try again on each move; it retries after
    // stopNamed has cleared the flag.
    ent.soundsStarted = 1;
}

// Starts or stops the entity's loops when it crosses its hearing range, using soundsStarted to act
// only on a change. Without a listener it does nothing, so whatever plays goes on.
void rangeCheck(PbEntityWorld& w, PbEntity& ent) {
    if (!ent.used || !ent.active || ent.listener || !listenerEntity(w))
        return;
    const float d = distanceToListener(w, ent);
    const float r = entityHearingRange(ent);
    // A distance exactly equal to the range counts as inside. The range belongs to the entity as a
    // whole: with loops of 10 and 30, both start at a distance of 30.
    if (d * d <= r * r && !ent.soundsStarted)
        startNamed(ent);
    else if (d * d > r * r && ent.soundsStarted)
        stopNamed(ent);
}

void rangeCheckAll(PbEntityWorld& w) {
    for (auto& ent : w.entities)
        if (ent.used && ent.active && !ent.listener)
            rangeCheck(w, ent);
}

// Brings the records in line with what still plays and moves the live sources to the entity's
// position. It is the step that notices sounds which ended by themselves.
void refresh(PbEntity& ent) {
    int kept = 0;
    for (int i = 0; i < ent.oneShotCount; ++i)
        if (pb_is_playing(ent.oneShots[i])) {
            pb_source_set_position(ent.oneShots[i], ent.x, ent.y, ent.z);
            // Packs the live handles to the front in place; `kept` never passes `i`, so no unread
            // handle is overwritten. Handles 5, 6, 7 with 6 finished become 5, 7, -1 and a count
            // of 2.
            ent.oneShots[kept++] = ent.oneShots[i];
        }
    for (int i = kept; i < kEntityOneShots; ++i)
        ent.oneShots[i] = -1;
    ent.oneShotCount = kept;
    for (int i = 0; i < ent.soundCount; ++i) {
        PbEntitySound& snd = ent.sounds[i];
        if (!snd.used || snd.handle < 0)
            continue;
        if (pb_is_playing(snd.handle)) {
            pb_source_set_position(snd.handle, ent.x, ent.y, ent.z);
        } else {
            // A finished sound that does not loop gives its slot back and no longer counts towards
            // the hearing range. A loop keeps its record so that startNamed can start it again.
            snd.handle = -1;
            if (!snd.loop)
                snd.used = 0;
        }
    }
}

void addOneShot(PbEntity& ent, PbHandle h) {
    if (ent.oneShotCount < kEntityOneShots)
        ent.oneShots[ent.oneShotCount++] = h;
}

// Keeps an unnamed sound as one of the entity's one-shots; `r` is what starting it returned.
PbResult keepOneShot(PbEntity& ent, PbHandle h, PbResult r) {
    // The handle decides, not `r`: if it is still negative there is nothing to keep, and the
    // caller gets the start call's own result.
    if (h < 0)
        return r;
    tagSlot(h, ent, !ent.listener);
    addOneShot(ent, h);
    return PB_OK;
}

// Records a named sound afresh; `key` or `url` says what it plays (the other is null).
void keepSound(PbEntitySound& snd, const char* name, const char* key, const char* url, int32_t loop,
               float pitch, float gain, float maxDistance) {
    // Wipes the old handle along with the rest, so a caller reusing a slot must stop the old voice
    // first or lose its only reference to it. Steps and ramp frames from an earlier sound go to 0
    // too.
    std::memset(&snd, 0, sizeof snd);
    snd.handle = -1;
    copyText(snd.key, sizeof snd.key, key);
    copyText(snd.name, sizeof snd.name, name);
    copyText(snd.url, sizeof snd.url, url);
    snd.pitch = pitch;
    snd.gain = gain;
    snd.loop = loop ? 1 : 0;
    snd.maxDistance = maxDistance;
    // Targets equal to the start values mean no ramp is pending when startNamed copies them to a
    // source.
    snd.pitchTarget = pitch;
    snd.gainTarget = gain;
    snd.used = 1;
}

// Keeps the handle a named sound was started under; the entity's sounds now count as started.
void attachSound(PbEntity& ent, PbEntitySound& snd, PbHandle h) {
    snd.handle = h;
    if (h >= 0)
        tagSlot(h, ent, !ent.listener);
    // With the flag set, pb_entity_set_position refreshes the sound and rangeCheck can stop it
    // once the listener is too far away.
    ent.soundsStarted = 1;
}

} // namespace

// The range is the largest among the sounds in use, with streams counted a quarter wider. A buffer
// sound of 30 and a stream of 28 give max(30, 35) = 35. With no sound in use, or none with a
// positive distance, it is 25.
float entityHearingRange(const PbEntity& ent) {
    float best = 0;
    for (int i = 0; i < ent.soundCount; ++i) {
        const PbEntitySound& s = ent.sounds[i];
        if (s.used)
            best = std::max(best, s.url[0] ? s.maxDistance * 1.25f : s.maxDistance);
    }
    return best > 0 ? best : 25.0f;
}

// Stops the voices before the world goes, because the handles needed to stop them are stored in
// it.
void entityShutdown() {
    PbEngine& e = engine();
    if (!e.entities)
        return;
    for (auto& ent : e.entities->entities)
        if (ent.used)
            stopAll(ent);
    e.entities.reset();
}

} // namespace purlbeam

using namespace purlbeam;

// Declares `w` and `ent` in the caller's scope and returns from the enclosing function or lambda
// on failure. Use it as a statement of its own, once per scope, where the return type is PbResult.
#define PB_ENTITY(idv)                                                                                       \
    PbEntityWorld* w = world();                                                                              \
    if (!w)                                                                                                  \
        return PB_ERROR_NOT_INITIALIZED;                                                                     \
    PbEntity* ent = find(*w, idv);                                                                           \
    if (!ent)                                                                                                \
        return PB_ERROR_INVALID_ARGS;

extern "C" {

// Takes the first unused entry and registers it in the index. The new entity is inactive, so its
// named sounds stay silent until pb_entity_activate. An id already in use is refused, and a full
// table gives PB_ERROR_NO_FREE_SOURCE.
PbResult pb_entity_create(uint64_t id, float x, float y, float z) {
    return guarded([&]() -> PbResult {
        PbEntityWorld* w = world();
        if (!w)
            return PB_ERROR_OUT_OF_MEMORY;
        if (!isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        if (find(*w, id))
            return PB_ERROR_INVALID_ARGS;
        for (int32_t i = 0; i < kEntityCount; ++i) {
            PbEntity& ent = w->entities[i];
            if (ent.used)
                continue;
            // Clears what the entry's previous owner left behind. The handles then need -1,
            // because 0 passes the `>= 0` tests as a started sound.
            std::memset(&ent, 0, sizeof ent);
            ent.id = id;
            ent.used = 1;
            ent.x = x;
            ent.y = y;
            ent.z = z;
            for (auto& h : ent.oneShots)
                h = -1;
            for (auto& s : ent.sounds)
                s.handle = -1;
            w->index.insert(id, i);
            ++w->count;
            return PB_OK;
        }
        return PB_ERROR_NO_FREE_SOURCE;
    });
}

PbResult pb_entity_destroy(uint64_t id) {
    return guarded([&]() -> PbResult {
        PB_ENTITY(id);
        stopAll(*ent);
        // A listenerId left behind would make a later entity created with the same id act as the
        // listener without having its flag set. With no listener, range checks do nothing until
        // another one is chosen.
        if (w->listenerId >= 0 && uint64_t(w->listenerId) == id)
            w->listenerId = -1;
        ent->used = 0;
        w->index.erase(id);
        --w->count;
        return PB_OK;
    });
}

int pb_entity_exists(uint64_t id) {
    return guardedOr<int>(0, [&]() -> int {
        PbEntityWorld* w = world();
        return w && find(*w, id) ? 1 : 0;
    });
}

int pb_entity_count(void) {
    return guardedOr<int>(0, [&]() -> int {
        PbEntityWorld* w = world();
        return w ? w->count : 0;
    });
}

// The listener's loops start regardless of distance, after the engine's listener has been moved to
// the entity. Any other entity goes through the range check and starts only if it is near enough.
PbResult pb_entity_activate(uint64_t id) {
    return guarded([&]() -> PbResult {
        PB_ENTITY(id);
        ent->active = 1;
        if (ent->listener) {
            pb_listener_set_position(ent->x, ent->y, ent->z);
            startNamed(*ent);
        } else {
            rangeCheck(*w, *ent);
        }
        return PB_OK;
    });
}

// The named sounds stay recorded, so a later activation can start the loops again. One-shots are
// gone for good.
PbResult pb_entity_deactivate(uint64_t id) {
    return guarded([&]() -> PbResult {
        PB_ENTITY(id);
        stopAll(*ent);
        ent->active = 0;
        return PB_OK;
    });
}

PbResult pb_entity_set_position(uint64_t id, float x, float y, float z) {
    return guarded([&]() -> PbResult {
        PB_ENTITY(id);
        ent->x = x;
        ent->y = y;
        ent->z = z;
        w->changed = 1;
        if (ent->listener) {
            pb_listener_set_position(x, y, z);
            // A listener move affects the distance to every entity, so the full check runs on each
            // tenth move only: moves 1 to 9 just pass the position on, and move 10 resets the
            // counter and checks all.
            if (++engine().listenerMoves >= 10) {
                engine().listenerMoves = 0;
                rangeCheckAll(*w);
            }
        } else {
            // Refreshing comes first so that sounds which have ended no longer widen the range. A
            // finished sound of 100 beside a loop of 20 would otherwise keep the loop running out
            // to 100.
            if (ent->soundsStarted)
                refresh(*ent);
            rangeCheck(*w, *ent);
        }
        return PB_OK;
    });
}

// `positions` holds x, y, z triples, so entity i starts at 3 * i. Results of the single moves are
// ignored: an unknown id is passed over and the rest still move. Null arrays are accepted and
// change nothing.
PbResult pb_entity_set_positions(const int64_t* ids, const float* positions, int32_t count) {
    return guarded([&]() -> PbResult {
        if (!world())
            return PB_ERROR_NOT_INITIALIZED;
        if (!ids || !positions)
            return PB_OK;
        for (int32_t i = 0; i < count; ++i)
            pb_entity_set_position(uint64_t(ids[i]), positions[3 * i], positions[3 * i + 1],
                                   positions[3 * i + 2]);
        return PB_OK;
    });
}

PbResult pb_entity_set_muffles(const int64_t* ids, const float* amounts, int32_t count) {
    return guarded([&]() -> PbResult {
        PbEntityWorld* w = world();
        if (!w)
            return PB_ERROR_NOT_INITIALIZED;
        if (!ids || !amounts)
            return PB_OK;
        for (int32_t i = 0; i < count; ++i) {
            PbEntity* ent = find(*w, uint64_t(ids[i]));
            if (!ent)
                continue;
            // NaN is handled separately because std::clamp would let it through. Other values are
            // limited to 0 to 1, so 1.4 is stored as 1.0. The amount is kept for silent entities
            // too, and tagSource applies it when a sound starts.
            ent->muffle = std::isnan(amounts[i]) ? 0.0f : std::clamp(amounts[i], 0.0f, 1.0f);
            if (!ent->soundsStarted)
                continue;
            for (int k = 0; k < ent->oneShotCount; ++k)
                if (pb_is_playing(ent->oneShots[k]))
                    pb_source_set_muffle(ent->oneShots[k], ent->muffle);
            for (int k = 0; k < ent->soundCount; ++k)
                if (ent->sounds[k].used && ent->sounds[k].handle >= 0)
                    pb_source_set_muffle(ent->sounds[k].handle, ent->muffle);
        }
        return PB_OK;
    });
}

PbResult pb_entity_set_listener(uint64_t id) {
    return guarded([&]() -> PbResult {
        PB_ENTITY(id);
        // The old flag is cleared before the new one is set. In the reverse order, choosing the
        // current listener again would leave it without its flag.
        if (PbEntity* prev = listenerEntity(*w))
            prev->listener = 0;
        ent->listener = 1;
        w->listenerId = int64_t(id);
        pb_listener_set_position(ent->x, ent->y, ent->z);
        // Distances now refer to another entity, so loops are started and stopped at once and not
        // after the tenth move.
        rangeCheckAll(*w);
        return PB_OK;
    });
}

// Each output pointer may be null. With no listener the function returns 0 and leaves the outputs
// untouched.
int pb_listener_entity_position(float* x, float* y, float* z) {
    return guardedOr<int>(0, [&]() -> int {
        PbEntityWorld* w = world();
        PbEntity* l = w ? listenerEntity(*w) : nullptr;
        if (!l)
            return 0;
        if (x)
            *x = l->x;
        if (y)
            *y = l->y;
        if (z)
            *z = l->z;
        return 1;
    });
}

// Goes by the entity records and does not ask whether a voice is still playing. Both arrays are
// optional and share the index n; the listener is left out, and the list ends after `max` entries.
int pb_entity_list_audible(int64_t* ids, float* positions, int32_t max) {
    return guardedOr<int>(0, [&]() -> int {
        PbEntityWorld* w = world();
        if (!w || max <= 0)
            return 0;
        int n = 0;
        for (auto& ent : w->entities) {
            if (n >= max)
                break;
            if (!ent.used || ent.listener || !ent.active || (!ent.soundsStarted && ent.oneShotCount == 0))
                continue;
            if (ids)
                ids[n] = int64_t(ent.id);
            if (positions) {
                positions[3 * n] = ent.x;
                positions[3 * n + 1] = ent.y;
                positions[3 * n + 2] = ent.z;
            }
            ++n;
        }
        return n;
    });
}

PbResult pb_entity_play_buffer(uint64_t id, const char* key, int32_t loop, float pitch, float gain,
                               float maxDistance, const char* name, uint32_t delayMs) {
    return guarded([&]() -> PbResult {
        PbEntityWorld* w = world();
        if (!w || !isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        PbEntity* ent = find(*w, id);
        if (!ent || !key) // a named sound without a key would be kept and never play
            return PB_ERROR_INVALID_ARGS;
        // Without a name there is no record to restart from: the sound plays once through this
        // call and only its handle is kept, for moving, muffling and stopping.
        if (!name) {
            PbHandle h = -1;
            PbResult r = ent->listener ? pb_play_2d(key, loop, pitch, gain, delayMs, &h)
                                       : pb_play_3d(key, ent->x, ent->y, ent->z, loop, pitch, gain,
                                                    maxDistance, delayMs, &h);
            return keepOneShot(*ent, h, r);
        }
        PbEntitySound* snd = findSound(*ent, name);
        // Reusing a name replaces that sound. Its voice is stopped here because keepSound below
        // clears the handle.
        if (snd) {
            if (snd->handle >= 0)
                pb_stop(snd->handle);
        } else if (!(snd = freeSound(*ent))) {
            return PB_ERROR_NO_FREE_SOURCE;
        }
        // Recorded before the active and distance tests, so a loop that cannot be heard yet is
        // started later by startNamed. The delay is not recorded; such a later start uses 0.
        keepSound(*snd, name, key, nullptr, loop, pitch, gain, maxDistance);
        if (!ent->active)
            return PB_OK;
        PbHandle h = -1;
        if (ent->listener) {
            pb_play_2d(key, loop, pitch, gain, delayMs, &h);
        } else {
            // Out of range the sound stays recorded and soundsStarted is left alone, so a later
            // rangeCheck can start a loop.
            if (maxDistance < distanceToListener(*w, *ent))
                return PB_OK;
            pb_play_3d(key, ent->x, ent->y, ent->z, loop, pitch, gain, maxDistance, delayMs, &h);
        }
        attachSound(*ent, *snd, h);
        return PB_OK;
    });
}

PbResult pb_entity_play_stream(uint64_t id, const char* url, int32_t loop, float pitch, float gain,
                               float maxDistance, const char* name) {
    return guarded([&]() -> PbResult {
        PbEntityWorld* w = world();
        if (!w || !isRunning())
            return PB_ERROR_NOT_INITIALIZED;
        if (!url || !*url)
            return PB_ERROR_INVALID_ARGS;
        PbEntity* ent = find(*w, id);
        if (!ent)
            return PB_ERROR_INVALID_ARGS;
        const float d = distanceToListener(*w, *ent);
        if (!name) {
            // An unnamed stream out of range is never opened, and the call still reports PB_OK.
            if (!ent->listener && d > maxDistance)
                return PB_OK;
            PbHandle h = -1;
            PbResult r = ent->listener ? pb_play_url_2d(url, loop, pitch, gain, &h)
                                       : pb_play_url_3d(url, ent->x, ent->y, ent->z, loop, pitch, gain,
                                                        maxDistance, &h);
            return keepOneShot(*ent, h, r);
        }
        PbEntitySound* snd = findSound(*ent, name);
        // The old voice stops even if the call returns early below. The handle is reset as well,
        // because on those paths the old record can survive.
        if (snd && snd->handle >= 0) {
            pb_stop(snd->handle);
            snd->handle = -1;
        }
        // A stream that does not loop would never be started later by startNamed, so out of range
        // it is not recorded at all. At distance 50 with a maximum of 40 the call ends here, while
        // a loop goes on to be kept.
        if (!loop && ent->active && !ent->listener && maxDistance < d)
            return PB_OK;
        if (!snd && !(snd = freeSound(*ent)))
            return PB_ERROR_NO_FREE_SOURCE;
        keepSound(*snd, name, nullptr, url, loop, pitch, gain, maxDistance);
        if (!ent->active)
            return PB_OK;
        PbHandle h = -1;
        if (ent->listener) {
            pb_play_url_2d(url, loop, pitch, gain, &h);
        } else {
            // The 1.25 for loops matches entityHearingRange: a loop with a maximum of 40 starts at
            // distance 45, since 40 * 1.25 = 50, and rangeCheck would agree.
            if (d > maxDistance * (loop ? 1.25f : 1.0f))
                return PB_OK;
            pb_play_url_3d(url, ent->x, ent->y, ent->z, loop, pitch, gain, maxDistance, &h);
        }
        attachSound(*ent, *snd, h);
        return PB_OK;
    });
}

PbResult pb_entity_sound_volume(uint64_t id, const char* name, float gain) {
    return guarded([&]() -> PbResult {
        PbEntitySound* snd = nullptr;
        if (PbResult r = entitySound(id, name, snd); r != PB_OK)
            return r;
        // Stored in the record as well as in the live source, so a loop restarted after a range
        // change is given the new gain.
        snd->gain = gain;
        if (snd->handle >= 0)
            pb_source_set_gain(snd->handle, gain);
        return PB_OK;
    });
}

PbResult pb_entity_sound_pitch(uint64_t id, const char* name, float pitch) {
    return guarded([&]() -> PbResult {
        PbEntitySound* snd = nullptr;
        if (PbResult r = entitySound(id, name, snd); r != PB_OK)
            return r;
        snd->pitch = pitch;
        if (snd->handle >= 0)
            pb_source_set_pitch(snd->handle, pitch);
        return PB_OK;
    });
}

// Works out the ramp in the record first and then copies it to the live source, if there is one.
// Without a source the ramp waits in the record for startNamed.
PbResult pb_entity_sound_ramp(uint64_t id, const char* name, int32_t frames, float pitchTarget,
                              int32_t rampPitch, float gainTarget, int32_t rampGain) {
    return guarded([&]() -> PbResult {
        PbEntitySound* snd = nullptr;
        if (PbResult r = entitySound(id, name, snd); r != PB_OK)
            return r;
        PbSource* s = snd->handle >= 0 ? slotOf(snd->handle) : nullptr;
        if (s) {
            // The mixer may have moved these values since the last call. Reading them back makes a
            // new ramp begin at what is heard now and keeps the other ramp's state in the record.
            snd->pitch = s->pitch.load();
            snd->gain = s->gain.load();
            snd->pitchStep = s->pitchStep.load();
            snd->gainStep = s->gainStep.load();
            snd->pitchRampFrames = s->pitchRampFrames.load();
            snd->gainRampFrames = s->gainRampFrames.load();
            snd->pitchTarget = s->pitchTarget.load();
            snd->gainTarget = s->gainTarget.load();
        }
        // Values for a later revert, taken as they stand now. If a gain ramp from 1.0 to 0 is half
        // done when a second one starts, 0.5 is saved, not 1.0.
        snd->savedPitch = snd->pitch;
        snd->savedGain = snd->gain;
        if (frames > 0) {
            if (rampPitch) {
                snd->pitchTarget = pitchTarget;
                snd->pitchRampFrames = frames;
                // Change per frame: from 1.0 to 1.5 in 100 frames gives 0.005. The test for frames
                // > 0 above also keeps this division away from 0; other counts jump straight to
                // the target.
                snd->pitchStep = (pitchTarget - snd->pitch) / float(frames);
            }
            if (rampGain) {
                snd->gainTarget = gainTarget;
                snd->gainRampFrames = frames;
                snd->gainStep = (gainTarget - snd->gain) / float(frames);
            }
        } else {
            if (rampPitch) {
                snd->pitch = snd->pitchTarget = pitchTarget;
                snd->pitchStep = 0;
                snd->pitchRampFrames = 0;
            }
            if (rampGain) {
                snd->gain = snd->gainTarget = gainTarget;
                snd->gainStep = 0;
                snd->gainRampFrames = 0;
            }
        }
        if (s) {
            // Frames are written last: the mixer starts stepping only once value, target and step are in
            // place.
            if (rampPitch) {
                s->pitch.store(snd->pitch);
                s->pitchTarget.store(snd->pitchTarget);
                s->pitchStep.store(snd->pitchStep);
                s->pitchRampFrames.store(snd->pitchRampFrames);
            }
            if (rampGain) {
                s->gain.store(snd->gain);
                s->gainTarget.store(snd->gainTarget);
                s->gainStep.store(snd->gainStep);
                s->gainRampFrames.store(snd->gainRampFrames);
            }
        }
        return PB_OK;
    });
}

// Ends both ramps. With `revert` the values saved by pb_entity_sound_ramp return, so that call
// must have come first; otherwise the sound stays at the value the ramp has reached. A silent
// sound without `revert` keeps its recorded value.
PbResult pb_entity_sound_ramp_end(uint64_t id, const char* name, int32_t revert) {
    return guarded([&]() -> PbResult {
        PbEntitySound* snd = nullptr;
        if (PbResult r = entitySound(id, name, snd); r != PB_OK)
            return r;
        PbSource* s = snd->handle >= 0 ? slotOf(snd->handle) : nullptr;
        if (revert) {
            snd->pitch = snd->savedPitch;
            snd->gain = snd->savedGain;
        } else if (s) {
            snd->pitch = s->pitch.load();
            snd->gain = s->gain.load();
        }
        snd->pitchTarget = snd->pitch;
        snd->gainTarget = snd->gain;
        snd->pitchStep = snd->gainStep = 0;
        snd->pitchRampFrames = snd->gainRampFrames = 0;
        if (s) {
            // Frame counts go to 0 before the values are written, the reverse of starting a ramp,
            // so that blocks beginning after this no longer step away from the final values.
            s->pitchRampFrames.store(0);
            s->gainRampFrames.store(0);
            s->pitch.store(snd->pitch);
            s->gain.store(snd->gain);
            s->pitchTarget.store(snd->pitch);
            s->gainTarget.store(snd->gain);
            s->pitchStep.store(0);
            s->gainStep.store(0);
        }
        return PB_OK;
    });
}

// Forgets the sound for good: its slot is free for another name and no range check brings it back.
PbResult pb_entity_sound_stop(uint64_t id, const char* name) {
    return guarded([&]() -> PbResult {
        PbEntitySound* snd = nullptr;
        if (PbResult r = entitySound(id, name, snd); r != PB_OK)
            return r;
        if (snd->handle >= 0)
            pb_stop(snd->handle);
        snd->handle = -1;
        snd->used = 0;
        return PB_OK;
    });
}

// The named records survive, so the loops of an active entity can start again at its next range
// check. Use pb_entity_sound_stop to remove one.
PbResult pb_entity_stop_sounds(uint64_t id) {
    return guarded([&]() -> PbResult {
        PB_ENTITY(id);
        stopAll(*ent);
        return PB_OK;
    });
}

int pb_entity_take_changed(void) {
    return guardedOr<int>(0, [&]() -> int {
        PbEntityWorld* w = world();
        if (!w)
            return 0;
        // Reading clears the flag, so several moves between two calls are reported once.
        // pb_entity_set_position is what sets it.
        const int changed = w->changed;
        w->changed = 0;
        return changed ? 1 : 0;
    });
}

PbResult pb_entity_clear_all(void) {
    return guarded([&]() -> PbResult {
        PbEntityWorld* w = world();
        if (!w)
            return PB_OK;
        for (auto& ent : w->entities)
            if (ent.used) {
                // Voices are stopped while the handles are still at hand. The world itself stays
                // allocated, with index, count and listener reset to match the emptied table.
                stopAll(ent);
                ent.used = 0;
            }
        w->index.clear();
        w->count = 0;
        w->listenerId = -1;
        engine().listenerMoves = 0;
        return PB_OK;
    });
}

} // extern "C"
