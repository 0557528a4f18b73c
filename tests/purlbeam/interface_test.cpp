// The C interface's edges: sizes a caller gives that the engine must not trust, and null pointers wherever
// a function takes one. Every call answers a result code; none throws or crashes.
#include "engine_fixture.h"

#include <functional>

namespace purlbeam::test {
namespace {

// Hands the C calls oversized counts and null pointers on a running engine and compares what they
// answer. The first test follows one listing call through its combinations of buffer, maximum and
// count. The second runs a table of calls, each wrapped in a function with the result it must
// give. The table shows the pattern: null is mostly accepted for an optional output or a setting
// being cleared, and refused for a needed key, path, name or sample pointer.
TEST_F(EngineTest, ListOutputsClampsTheCallersMaximum) {
    const char* names[] = {"Speakers", "Headset"};
    // Set before start, so that the engine finds two devices when it lists them.
    sv_audio_manual_set_devices(SV_AUDIO_PLAYBACK, names, 2);
    start();
    PbOutputInfo out[2];
    // -1 is no possible count, so a call that left it unwritten would show.
    int32_t count = -1;
    // A maximum far beyond the devices there are sizes nothing: only the two devices are written.
    ASSERT_EQ(pb_list_outputs(out, 0xffffffffu, &count), PB_OK);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(out[1].name, "Headset");
    // With room for one entry the count is 1: it tells how many entries were written, not how many
    // devices there are.
    EXPECT_EQ(pb_list_outputs(out, 1, &count), PB_OK);
    EXPECT_EQ(count, 1);
    // Room for nothing is a valid request even without a buffer. It answers 0, so it can't be used
    // to ask for the number of devices.
    EXPECT_EQ(pb_list_outputs(nullptr, 0, &count), PB_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(pb_list_outputs(nullptr, 0, nullptr), PB_OK);
    // The clamp to the number of devices does not excuse a null buffer: a maximum above 0 promises
    // room that isn't there.
    EXPECT_EQ(pb_list_outputs(nullptr, 0xffffffffu, &count), PB_ERROR_INVALID_ARGS);
    const char* one[] = {"Manual output"};
    // Leaves one device in the list, so the two names do not carry over to tests run later in the
    // same process.
    sv_audio_manual_set_devices(SV_AUDIO_PLAYBACK, one, 1);
}

TEST_F(EngineTest, NullPointersAnswerResultCodes) {
    start();
    // The "play_2d handle" case needs a key that exists: its PB_OK shows that a sound may be
    // started without asking for its handle.
    load("dc", constant(480, {0.1f}));
    PbHandle voice = -1;
    // A real voice, so that the push and stats cases are refused for their null pointer and not
    // for a bad handle.
    ASSERT_EQ(pb_voice_create_2d(1, 1, 60, 20, &voice), PB_OK);
    // Entity 7 does the same for the entity cases: with an unknown id they could be refused before
    // the null key or name matters.
    ASSERT_EQ(pb_entity_create(7, 0, 0, 0), PB_OK);
    // std::function lets lambdas with and without a capture share one table. The voice handle is
    // captured by value, so it must be created before the table is built.
    const struct {
        const char* call;
        std::function<PbResult()> run;
        PbResult expected;
    } cases[] = {
        {"source_counts",
         [] {
             // Each of the nine counters is optional, which lets other tests ask for just the ones
             // they need.
             return pb_source_counts(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr);
         },
         PB_OK},
        {"device_stats", [] { return pb_device_stats(nullptr); }, PB_ERROR_INVALID_ARGS},
        {"set_output_tap", [] { return pb_set_output_tap(nullptr, nullptr); }, PB_OK},
        {"load_hrtf_memory", [] { return pb_load_hrtf_memory(nullptr, 100); }, PB_OK},
        {"play_3d key", [] { return pb_play_3d(nullptr, 0, 0, 0, 0, 1, 1, 10, 0, nullptr); },
         PB_ERROR_INVALID_ARGS},
        {"play_2d handle", [] { return pb_play_2d("dc", 0, 1, 1, 0, nullptr); }, PB_OK},
        {"buffer_load_memory key", [] { return pb_buffer_load_memory(nullptr, "x", 1); },
         PB_ERROR_INVALID_ARGS},
        {"buffer_load_memory data", [] { return pb_buffer_load_memory("k", nullptr, 10); },
         PB_ERROR_INVALID_ARGS},
        {"buffer_load_file", [] { return pb_buffer_load_file(nullptr, nullptr); }, PB_ERROR_INVALID_ARGS},
        {"buffer_load_file_mode", [] { return pb_buffer_load_file_mode("k", nullptr, 1); },
         PB_ERROR_INVALID_ARGS},
        {"buffer_unload", [] { return pb_buffer_unload(nullptr); }, PB_ERROR_BUFFER_NOT_FOUND},
        {"voice_create_3d handle", [] { return pb_voice_create_3d(0, 0, 0, 1, 10, 60, 20, nullptr); }, PB_OK},
        {"voice_push samples", [voice] { return pb_voice_push(voice, nullptr, 10); }, PB_ERROR_INVALID_ARGS},
        {"voice_stats", [voice] { return pb_voice_stats(voice, nullptr); }, PB_ERROR_INVALID_ARGS},
        {"play_file_3d", [] { return pb_play_file_3d(nullptr, 0, 0, 0, 0, 1, 1, 10, nullptr); },
         PB_ERROR_INVALID_ARGS},
        {"play_file_2d", [] { return pb_play_file_2d(nullptr, 0, 1, 1, nullptr); }, PB_ERROR_INVALID_ARGS},
        {"play_url_3d", [] { return pb_play_url_3d(nullptr, 0, 0, 0, 0, 1, 1, 10, nullptr); },
         PB_ERROR_INVALID_ARGS},
        {"play_url_2d", [] { return pb_play_url_2d(nullptr, 0, 1, 1, nullptr); }, PB_ERROR_INVALID_ARGS},
        {"scene_from_mesh",
         [] { return pb_scene_from_mesh(nullptr, 3, nullptr, 1, nullptr, nullptr, nullptr, 0, nullptr); },
         PB_ERROR_INVALID_ARGS},
        {"entity_set_positions", [] { return pb_entity_set_positions(nullptr, nullptr, 4); }, PB_OK},
        {"entity_set_muffles", [] { return pb_entity_set_muffles(nullptr, nullptr, 4); }, PB_OK},
        {"entity_play_buffer key", [] { return pb_entity_play_buffer(7, nullptr, 0, 1, 1, 10, nullptr, 0); },
         PB_ERROR_INVALID_ARGS},
        {"entity_play_buffer named, key",
         [] { return pb_entity_play_buffer(7, nullptr, 1, 1, 1, 10, "s", 0); }, PB_ERROR_INVALID_ARGS},
        {"entity_play_stream url", [] { return pb_entity_play_stream(7, nullptr, 0, 1, 1, 10, "s"); },
         PB_ERROR_INVALID_ARGS},
        {"entity_sound_volume", [] { return pb_entity_sound_volume(7, nullptr, 1); }, PB_ERROR_INVALID_ARGS},
        {"entity_sound_pitch", [] { return pb_entity_sound_pitch(7, nullptr, 1); }, PB_ERROR_INVALID_ARGS},
        {"entity_sound_ramp", [] { return pb_entity_sound_ramp(7, nullptr, 10, 1, 1, 1, 1); },
         PB_ERROR_INVALID_ARGS},
        {"entity_sound_ramp_end", [] { return pb_entity_sound_ramp_end(7, nullptr, 0); },
         PB_ERROR_INVALID_ARGS},
        {"entity_sound_stop", [] { return pb_entity_sound_stop(7, nullptr); }, PB_ERROR_INVALID_ARGS},
    };
    // The cases run in order on one engine and nothing is reset between them, so sounds started by
    // the accepted calls are still there for later ones. The call's name in the message tells
    // which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.call;
    // The ones that answer a count or a flag.
    EXPECT_EQ(pb_finished_sources(nullptr, 8), 0);
    // Entity 7 was never made the listener, so there is no position to report and 0 is the answer.
    EXPECT_EQ(pb_listener_entity_position(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(pb_entity_list_audible(nullptr, nullptr, 8), 0);
}

} // namespace
} // namespace purlbeam::test
