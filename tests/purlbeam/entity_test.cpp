// The entity layer: ids, hearing ranges, named and one-shot sounds, ramps and the listener entity.
#include "engine_fixture.h"

#include "purlbeam/engine_state.h"
#include "purlbeam/entity_world.h"

namespace purlbeam::test {
namespace {

// Sets up entities through the C calls, then reads the engine's own tables to see what became of
// them. Each test starts with a fresh engine of 64 slots and one short mono buffer, "loop". An
// entity keeps a record for each named sound, and the record holds the handle of the slot that
// plays it, or -1 while nothing plays. Activity and distance to the listener entity decide between
// the two, so the tests check record and slot separately.
class EntityTest : public EngineTest {
protected:
    void SetUp() override {
        start(48000, 256, 64);
        load("loop", constant(4800, {0.2f}));
    }
    // The id must exist: the result of the index lookup is used as a subscript with no check in
    // between.
    PbEntity& entity(uint64_t id) { return engine().entities->entities[engine().entities->index.find(id)]; }
    // nullptr means there is no record of that name, which is not the same as a record whose
    // handle is -1. The pointer leads into the entity's own array, so the tests look the sound up
    // again after each call that may change it.
    PbEntitySound* named(uint64_t id, const char* name) {
        PbEntity& e = entity(id);
        for (int i = 0; i < e.soundCount; ++i)
            if (e.sounds[i].used && std::strcmp(e.sounds[i].name, name) == 0)
                return &e.sounds[i];
        return nullptr;
    }
};

TEST_F(EntityTest, CreateLimits) {
    EXPECT_EQ(pb_entity_create(1, 0, 0, 0), PB_OK);
    EXPECT_EQ(pb_entity_create(1, 0, 0, 0), PB_ERROR_INVALID_ARGS);
    // Id 1 is taken already, so ids 2 to 4096 bring the count to exactly 4096.
    for (uint64_t id = 2; id <= 4096; ++id)
        ASSERT_EQ(pb_entity_create(id, 0, 0, 0), PB_OK) << id;
    // Refused for want of room, not for the id's value: the same 5000 is accepted below once 77
    // has gone.
    EXPECT_EQ(pb_entity_create(5000, 0, 0, 0), PB_ERROR_NO_FREE_SOURCE);
    EXPECT_EQ(pb_entity_count(), 4096);
    EXPECT_EQ(pb_entity_destroy(77), PB_OK);
    EXPECT_EQ(pb_entity_exists(77), 0);
    // Removing one entity must leave the others reachable under their own ids.
    EXPECT_EQ(pb_entity_exists(78), 1);
    EXPECT_EQ(pb_entity_create(5000, 0, 0, 0), PB_OK);
    EXPECT_EQ(pb_entity_clear_all(), PB_OK);
    EXPECT_EQ(pb_entity_count(), 0);
    EXPECT_EQ(pb_entity_destroy(1), PB_ERROR_INVALID_ARGS);
}

TEST_F(EntityTest, NamedLoopStartsAndStopsWithTheHearingRange) {
    ASSERT_EQ(pb_entity_create(1, 0, 0, 0), PB_OK);
    ASSERT_EQ(pb_entity_set_listener(1), PB_OK);
    // 30 away from the listener, beyond the sound's maximum distance of 20; the later move to 15
    // brings it within range.
    ASSERT_EQ(pb_entity_create(2, 30, 0, 0), PB_OK);
    ASSERT_EQ(pb_entity_play_buffer(2, "loop", 1, 1, 1, 20, "hum", 0), PB_OK);
    EXPECT_EQ(named(2, "hum")->handle, -1); // stored, not played: inactive
    ASSERT_EQ(pb_entity_activate(2), PB_OK);
    EXPECT_EQ(named(2, "hum")->handle, -1); // out of range
    ASSERT_EQ(pb_entity_set_position(2, 15, 0, 0), PB_OK);
    // Kept by value, because the record is about to lose its sound and the old handle is still
    // needed to ask about the slot.
    const PbHandle h = named(2, "hum")->handle;
    ASSERT_GE(h, 0);
    EXPECT_EQ(pb_is_playing(h), 1);
    EXPECT_EQ(slotOf(h)->ownerEntity.load(), 2);
    int64_t ids[4];
    // Three floats for each id: 4 ids need 12.
    float pos[12];
    EXPECT_EQ(pb_entity_list_audible(ids, pos, 4), 1);
    EXPECT_EQ(ids[0], 2);
    EXPECT_EQ(pos[0], 15.0f);
    ASSERT_EQ(pb_entity_set_position(2, 30, 0, 0), PB_OK);
    EXPECT_EQ(pb_is_playing(h), 0);
    ASSERT_NE(named(2, "hum"), nullptr); // the record stays
    // Taking the flag clears it, so the second call answers 0.
    EXPECT_EQ(pb_entity_take_changed(), 1);
    EXPECT_EQ(pb_entity_take_changed(), 0);
}

TEST_F(EntityTest, HearingRanges) {
    ASSERT_EQ(pb_entity_create(1, 0, 0, 0), PB_OK);
    pb_entity_play_buffer(1, "loop", 1, 1, 1, 0, "a", 0);
    // A maximum distance of 0 gives the range 25. Once "b" brings a real distance of 20 the range
    // falls to 20, so the 25 is a fallback and not one more value in a maximum.
    EXPECT_EQ(entityHearingRange(entity(1)), 25.0f);
    pb_entity_play_buffer(1, "loop", 1, 1, 1, 20, "b", 0);
    EXPECT_EQ(entityHearingRange(entity(1)), 20.0f);
    ASSERT_EQ(pb_entity_create(2, 0, 0, 0), PB_OK);
    pb_entity_play_stream(2, "https://example.invalid/a.mp3", 1, 1, 1, 20, "s");
    // A looping stream is heard to 1.25 times its maximum distance: 20 * 1.25 = 25.
    EXPECT_EQ(entityHearingRange(entity(2)), 25.0f);
}

TEST_F(EntityTest, NamedSoundLimitAndReplacement) {
    ASSERT_EQ(pb_entity_create(1, 0, 0, 0), PB_OK);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(pb_entity_play_buffer(1, "loop", 1, 1, 1, 10, ("n" + std::to_string(i)).c_str(), 0), PB_OK);
    // n0 to n15 fill the 16 records, so a seventeenth name is refused. A name already present,
    // such as n3 below, replaces its own record and needs no free one.
    EXPECT_EQ(pb_entity_play_buffer(1, "loop", 1, 1, 1, 10, "n16", 0), PB_ERROR_NO_FREE_SOURCE);
    EXPECT_EQ(pb_entity_play_buffer(1, "loop", 0, 2, 1, 10, "n3", 0), PB_OK);
    EXPECT_EQ(named(1, "n3")->pitch, 2.0f);
    EXPECT_EQ(pb_entity_sound_stop(1, "n3"), PB_OK);
    EXPECT_EQ(named(1, "n3"), nullptr);
    EXPECT_EQ(pb_entity_sound_stop(1, "n3"), PB_ERROR_INVALID_ARGS);
}

TEST_F(EntityTest, OneShotsPlayWhateverTheActivityButStreamsRespectRange) {
    ASSERT_EQ(pb_entity_create(1, 0, 0, 0), PB_OK);
    ASSERT_EQ(pb_entity_set_listener(1), PB_OK);
    ASSERT_EQ(pb_entity_create(2, 100, 0, 0), PB_OK);
    // Without a name the sound is a one-shot. Entity 2 was never activated and is 100 away with a
    // maximum of 10, yet the buffer plays.
    ASSERT_EQ(pb_entity_play_buffer(2, "loop", 0, 1, 1, 10, nullptr, 0), PB_OK);
    EXPECT_EQ(entity(2).oneShotCount, 1);
    // Being out of range is no error: the call answers PB_OK and only the unchanged count shows
    // that nothing started.
    EXPECT_EQ(pb_entity_play_stream(2, "https://example.invalid/a.mp3", 0, 1, 1, 10, nullptr), PB_OK);
    EXPECT_EQ(entity(2).oneShotCount, 1); // out of range: nothing played
    EXPECT_EQ(pb_entity_play_buffer(2, "missing", 0, 1, 1, 10, nullptr, 0), PB_ERROR_BUFFER_NOT_FOUND);
    EXPECT_EQ(pb_entity_play_stream(2, "", 0, 1, 1, 10, nullptr), PB_ERROR_INVALID_ARGS);
}

TEST_F(EntityTest, NamedStreamRangeOnRequest) {
    ASSERT_EQ(pb_entity_create(1, 0, 0, 0), PB_OK);
    ASSERT_EQ(pb_entity_set_listener(1), PB_OK);
    ASSERT_EQ(pb_entity_create(2, 12, 0, 0), PB_OK);
    ASSERT_EQ(pb_entity_activate(2), PB_OK);
    // Looping: up to 12.5 for a maximum distance of 10. A non-looping one beyond 10 is dropped.
    ASSERT_EQ(pb_entity_play_stream(2, "https://example.invalid/a.mp3", 0, 1, 1, 10, "once"), PB_OK);
    EXPECT_EQ(named(2, "once"), nullptr);
    // At distance 12 the loop plays, as 12 is below 12.5, while the single play above was past its
    // limit of 10.
    ASSERT_EQ(pb_entity_play_stream(2, "https://example.invalid/a.mp3", 1, 1, 1, 10, "bed"), PB_OK);
    ASSERT_NE(named(2, "bed"), nullptr);
    EXPECT_GE(named(2, "bed")->handle, 0);
    pb_entity_stop_sounds(2);
}

TEST_F(EntityTest, RampsAndTheirEnd) {
    ASSERT_EQ(pb_entity_create(1, 0, 0, 0), PB_OK);
    ASSERT_EQ(pb_entity_set_listener(1), PB_OK);
    // The entity is its own listener, so the distance is 0 and activity alone decides that "r"
    // starts at once.
    ASSERT_EQ(pb_entity_activate(1), PB_OK);
    ASSERT_EQ(pb_entity_play_buffer(1, "loop", 1, 1, 1, 10, "r", 0), PB_OK);
    const PbHandle h = named(1, "r")->handle;
    ASSERT_GE(h, 0);
    ASSERT_EQ(pb_entity_sound_ramp(1, "r", 0, 1.5f, 1, 0.5f, 1), PB_OK); // 0 frames: at once
    EXPECT_EQ(slotOf(h)->pitch.load(), 1.5f);
    EXPECT_EQ(slotOf(h)->gain.load(), 0.5f);
    ASSERT_EQ(pb_entity_sound_ramp_end(1, "r", 0), PB_OK);
    ASSERT_EQ(pb_entity_sound_ramp(1, "r", 0, 1.0f, 1, 1.0f, 0), PB_OK);
    ASSERT_EQ(pb_entity_sound_ramp(1, "r", 1024, 2.0f, 1, 0, 0), PB_OK);
    pull(512);
    // Half of the 1024 frames have passed, so the pitch is half way from 1.0 to 2.0.
    EXPECT_NEAR(slotOf(h)->pitch.load(), 1.5f, 0.01f);
    ASSERT_EQ(pb_entity_sound_ramp_end(1, "r", 1), PB_OK);
    EXPECT_EQ(slotOf(h)->pitch.load(), 1.0f);
    // The ended ramp had 512 frames left; pulling them shows that it no longer moves the pitch.
    pull(512);
    EXPECT_EQ(slotOf(h)->pitch.load(), 1.0f);
    EXPECT_EQ(pb_entity_sound_ramp(1, "none", 10, 1, 1, 1, 1), PB_ERROR_INVALID_ARGS);
}

TEST_F(EntityTest, OnlyEveryTenthListenerMoveRechecksRanges) {
    ASSERT_EQ(pb_entity_create(1, 0, 0, 0), PB_OK);
    ASSERT_EQ(pb_entity_set_listener(1), PB_OK);
    ASSERT_EQ(pb_entity_create(2, 50, 0, 0), PB_OK);
    ASSERT_EQ(pb_entity_play_buffer(2, "loop", 1, 1, 1, 10, "hum", 0), PB_OK);
    ASSERT_EQ(pb_entity_activate(2), PB_OK);
    // From the first move on the distance is 50 - 45 = 5, inside the maximum of 10, but the sound
    // waits for the tenth move. One more listener move before this loop would shift the count.
    for (int i = 1; i <= 9; ++i) {
        pb_entity_set_position(1, 45, 0, 0);
        EXPECT_EQ(named(2, "hum")->handle, -1) << i;
    }
    pb_entity_set_position(1, 45, 0, 0);
    EXPECT_GE(named(2, "hum")->handle, 0);
    float x, y, z;
    EXPECT_EQ(pb_listener_entity_position(&x, &y, &z), 1);
    EXPECT_EQ(x, 45.0f);
    // Destroying the listener's entity leaves no listener, so the position query answers 0.
    pb_entity_destroy(1);
    EXPECT_EQ(pb_listener_entity_position(&x, &y, &z), 0);
}

TEST_F(EntityTest, MufflesAreClampedAndUnknownIdsSkipped) {
    ASSERT_EQ(pb_entity_create(1, 0, 0, 0), PB_OK);
    const int64_t ids[2] = {1, 999};
    const float amounts[2] = {3.0f, 0.5f};
    // Id 999 has no entity; it is passed over without turning the result into an error.
    EXPECT_EQ(pb_entity_set_muffles(ids, amounts, 2), PB_OK);
    EXPECT_EQ(entity(1).muffle, 1.0f);
}

} // namespace
} // namespace purlbeam::test
