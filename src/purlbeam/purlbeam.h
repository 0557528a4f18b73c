#ifndef PURLBEAM_H
#define PURLBEAM_H
/*
purlbeam: the spatial audio engine.

One engine instance per process mixes sound buffers, file and URL streams and pushed voices, in 2D or
binaurally in 3D, and plays the mix on one output device.

General rules
-------------
- Every function that can fail returns a PbResult: PB_OK (0) or a PB_ERROR_ code (1 to 10). Turn a code
  into text with pb_result_name.
- Sources are named by PbHandle: bits 0-15 the slot index, bits 16-47 the slot's generation, -1 for none.
  A stale handle stops matching once its slot is reused. Functions that return a handle through an
  out-pointer store -1 there before anything else.
- While the engine does not run, every function that takes a handle, a key or a setting answers
  PB_ERROR_NOT_INITIALIZED; pb_is_initialized, pb_sample_rate, pb_clip_count, pb_is_playing and
  pb_finished_sources answer 0 instead.

Thread Safety
-------------
pb_init, pb_shutdown and pb_select_output create or release what everything else uses: the caller must not
let them overlap any other pb_ call. Every other function may be called from any thread. The engine takes
no locks: slots change hands by compare-and-swap of their state word.

Callback Safety
---------------
The mixer runs on the device thread. The output tap (pb_set_output_tap) is called there at the end of every
device callback: it must only move samples (no locks a UI thread can hold, no allocation, no logging). No
pb_ function may be called from the tap.
*/

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Result code of every fallible function. */
typedef int32_t PbResult;
#define PB_OK 0
#define PB_ERROR_INVALID_ARGS 1 /**< a required argument is missing, empty or out of range */
#define PB_ERROR_NOT_INITIALIZED                                                                             \
    2 /**< engine not running; for device functions also no device layer or device */
#define PB_ERROR_ALREADY_INITIALIZED 3 /**< pb_init while running */
#define PB_ERROR_OUT_OF_MEMORY 4       /**< an allocation failed, or the buffer table is full */
#define PB_ERROR_DEVICE_FAILED 5       /**< listing, opening or starting the output device failed */
#define PB_ERROR_PHONON_FAILED 6       /**< the spatialisation layer refused */
#define PB_ERROR_BUFFER_NOT_FOUND 7    /**< no sound buffer under that key */
#define PB_ERROR_NO_FREE_SOURCE 8      /**< no source slot could be claimed */
#define PB_ERROR_INVALID_SOURCE 9      /**< the handle names no live source (or no voice) */
#define PB_ERROR_DECODE_FAILED 10      /**< decoding failed, or a stream failed to open */

/** A source or voice: slot index in bits 0-15, generation in bits 16-47; -1 for none. */
typedef int64_t PbHandle;

/** Start-up configuration; zero fields take their defaults. */
/** What became of the output device of an engine started with deviceLater. */
typedef enum PbDeviceEvent {
    PB_DEVICE_OPENED = 0,    /**< open and playing */
    PB_DEVICE_FAILED = 1,    /**< didn't open; the engine runs without one until pb_select_output */
    PB_DEVICE_LOST = 2,      /**< went with its sound server, or the server didn't answer: tried again */
    PB_DEVICE_BACK = 3,      /**< open and playing again after a loss */
    PB_DEVICE_UNPLUGGED = 4, /**< the device itself went: the system default is opened in its place */
} PbDeviceEvent;

/** Told of the output device's events (PbDeviceEvent), on the device's own thread, never during a
    call of the engine's API; it must not call pb_shutdown. */
typedef void (*PbDeviceListener)(int32_t event, void* user);

typedef struct PbConfig {
    uint32_t sampleRate;  /**< engine and device rate in Hz; 0: 44100 */
    uint32_t frameSize;   /**< mixing block and device period in frames; 0: 256 */
    uint32_t maxSources;  /**< source slots, raised to a power of two and at most 65536; 0: 2048 */
    const char* hrtfPath; /**< SOFA file; NULL or "": the default HRTF */
    int32_t hrtfLater;    /**< non-zero: start without an HRTF (hrtfPath unused); see pb_hrtf_set_use */
    uint32_t devicePeriodFrames; /**< frames the device asks for at a time; 0: frameSize */
    uint32_t deviceBufferMs;     /**< sound the device may hold (a sound server's buffer); 0: one period */
    /** non-zero: pb_init and pb_select_output don't wait for the device, which opens (and, lost with
        its sound server, opens again) on a thread of its own; what became of it reaches
        deviceListener */
    int32_t deviceLater;
    PbDeviceListener deviceListener; /**< optional; told on the device's own thread */
    void* deviceListenerUser;
    uint32_t deviceQueueMs; /**< of deviceBufferMs, what a sound server's stream keeps waiting; 0: all */
} PbConfig;

/** An HRTF built apart from the engine (pb_hrtf_set_build), to hand to it (pb_hrtf_set_use). */
typedef struct PbHrtfSet PbHrtfSet;

/** One playback device as pb_list_outputs reports it. */
typedef struct PbOutputInfo {
    int32_t index;     /**< the number pb_select_output takes */
    char name[256];    /**< at most 255 characters, NUL-terminated */
    int32_t isDefault; /**< non-zero for the system default */
} PbOutputInfo;

/** Device statistics (pb_device_stats). */
typedef struct PbDeviceStats {
    uint32_t sampleRate;   /**< the rate the device actually runs at */
    uint32_t periodFrames; /**< the device's period in frames */
    uint32_t periods;      /**< the device's number of periods */
    uint32_t callbacks;    /**< mixer callbacks since the device started */
    uint32_t maxRequest;   /**< largest frame count asked for since the previous read; reset by each read */
    uint64_t framesMixed;  /**< frames mixed since the device started */
    double seconds;        /**< seconds since the device started */
    char backend[16];      /**< the audio backend's name, NUL-terminated */
    /** frames mixed and seconds gone since the end of the device's first callback, the span its
        clock is read over: what a device takes in one go as it starts (a fill, a wait to play) is
        not drift; both 0 before that callback */
    uint64_t clockFrames;
    double clockSeconds;
    /** what the device keeps waiting on its sound server now, in frames, and how often it raised
        that after running dry; both 0 for a device that keeps no queue */
    uint32_t queueFrames;
    uint32_t queueRaises;
} PbDeviceStats;

/** Statistics of one pushed voice (pb_voice_stats). */
typedef struct PbVoiceStats {
    uint64_t pushed;         /**< frames accepted into the ring */
    uint64_t dropped;        /**< frames refused because the ring was full */
    uint64_t skipped;        /**< frames discarded by flushes */
    uint64_t underrunFrames; /**< frames still to be produced by reads that ran dry */
    int32_t flushes;         /**< flushes requested */
    int32_t lead;            /**< output frames buffered */
    int32_t channels;
    int32_t underruns;
    int32_t driftPpm; /**< (rate - 1) x 1000000, rounded */
    int32_t mark;     /**< output frames of lead the reader steers to now: the low mark at least */
} PbVoiceStats;

/** An acoustic material: absorption low/mid/high, scattering, transmission low/mid/high. */
typedef struct PbMaterial {
    float absorption[3];
    float scattering;
    float transmission[3];
} PbMaterial;

/**
Called on the device thread with the block the device is about to play (interleaved, channels 2,
frameCount frames, within [-1, 1]).

Callback Safety: only move samples; no locks, allocation or logging; call no pb_ function.
*/
typedef void (*PbOutputTap)(float* block, uint32_t frameCount, uint32_t channels, void* user);

/* ======================================================================================================
   Lifecycle, device, HRTF and utilities
   ====================================================================================================== */

/**
Starts the engine and opens the system default output.

Parameters
  config [in, optional]: NULL for every default.
Return Value
  PB_OK; PB_ERROR_ALREADY_INITIALIZED (the running engine is untouched); PB_ERROR_OUT_OF_MEMORY;
  PB_ERROR_PHONON_FAILED (the HRTF or an effect could not be made); PB_ERROR_DEVICE_FAILED.
Thread Safety
  Must not overlap any other pb_ call.
Remarks
  A failed start releases everything it made, so pb_init may be called again. Start-up zeroes the whole
  state: slot generations start again at 1 and a debug log sink set before is forgotten.
*/
PbResult pb_init(const PbConfig* config);

/**
Stops the device and releases every source, buffer, stream, voice, scene and effect.

Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED when not running.
Thread Safety: must not overlap any other pb_ call.
Remarks: handles kept across pb_shutdown and a new pb_init may name new sources; drop them.
*/
PbResult pb_shutdown(void);

/** Returns 1 while the engine runs, else 0. Thread Safety: any thread. */
int pb_is_initialized(void);

/** PB_OK while the engine runs, else PB_ERROR_NOT_INITIALIZED. */
PbResult pb_check_initialized(void);

/** The engine sample rate in Hz; 0 when not running. */
uint32_t pb_sample_rate(void);

/** Samples the mixer clipped to [-1, 1] since pb_init; 0 when not running. */
uint64_t pb_clip_count(void);

/**
Slot census and running totals.

Parameters (all out, optional): free, playing, claimed and stopping slots, a fifth count (always 0),
  then the totals of claims, ended sources, failed claims and reclaimed slots.
Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED.
*/
PbResult pb_source_counts(int32_t* freeSlots, int32_t* playing, int32_t* claimed, int32_t* stopping,
                          int32_t* reserved, uint64_t* claims, uint64_t* ended, uint64_t* failedClaims,
                          uint64_t* reclaimed);

/**
Lists up to max playback devices.

Parameters
  out [out]: room for max records (may be NULL when max is 0).
  count [out, optional]: the number listed.
Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED (not running or no device layer); PB_ERROR_DEVICE_FAILED.
*/
PbResult pb_list_outputs(PbOutputInfo* out, uint32_t max, int32_t* count);

/**
Reopens the output on the playback device at index (as listed by pb_list_outputs).

Return Value
  PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_DEVICE_FAILED (listing failed, or the new device did not open:
  the engine then runs without a device until a later selection succeeds); PB_ERROR_INVALID_ARGS for an
  index out of range (the current device stays).
Thread Safety: must not overlap any other pb_ call.
Remarks: sources, buffers and voices are untouched; the new device starts a new device epoch.
*/
PbResult pb_select_output(int32_t index);

/**
For an engine started with deviceLater: asks for the output by its listed name (NULL or "": the system
default) and returns at once, waiting on no device and no listing. The device's own thread reopens the
output, looking the name up as it opens; a name that isn't listed then opens the system default.

Return Value
  PB_OK; PB_ERROR_NOT_INITIALIZED, also for an engine that waits for its device (use pb_select_output).
Thread Safety: must not overlap any other pb_ call.
*/
PbResult pb_select_output_name(const char* name);

/**
Device statistics; resets maxRequest.

Parameters: stats [out]: zeroed first.
Return Value: PB_OK; PB_ERROR_INVALID_ARGS for NULL; PB_ERROR_NOT_INITIALIZED without a running device.
*/
PbResult pb_device_stats(PbDeviceStats* stats);

/**
Installs the output tap, or removes it when tap is NULL.

Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED.
Callback Safety: see PbOutputTap. The mixer never calls a new tap with an old user pointer.
*/
PbResult pb_set_output_tap(PbOutputTap tap, void* user);

/** Stores an opaque sink pointer (the engine makes no call through it); always PB_OK. */
PbResult pb_set_debug_log(void* sink);

/**
Replaces the HRTF from a SOFA file; NULL or "" selects the default HRTF.

Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_PHONON_FAILED (the current HRTF stays in use).
Remarks: the mixer uses the new HRTF from its next block; a SOFA source selects nearest-neighbour
  interpolation, the default HRTF bilinear.
*/
PbResult pb_load_hrtf_file(const char* path);

/** As pb_load_hrtf_file from SOFA bytes; NULL data or size <= 0 selects the default HRTF. */
PbResult pb_load_hrtf_memory(const void* data, int32_t size);

/**
Builds an HRTF for an engine rate from a SOFA file (NULL or "": the default HRTF), without the engine.

Parameters
  path [in, optional]: the SOFA file. sampleRate: the rate of the engine that will use it.
  set [out]: the new set, the caller's until pb_hrtf_set_use takes it; NULL on failure.
Return Value: PB_OK; PB_ERROR_INVALID_ARGS (no out-pointer, rate 0); PB_ERROR_PHONON_FAILED (the file
  could not be read); PB_ERROR_OUT_OF_MEMORY.
Thread Safety: any thread, at any time, also while pb_init or pb_shutdown runs: it touches no engine
  state. It reads and resamples the whole file, which takes a good part of a second.
*/
PbResult pb_hrtf_set_build(const char* path, uint32_t sampleRate, PbHrtfSet** set);

/**
Hands a built HRTF to the running engine, which owns it from then on (until the next HRTF or
pb_shutdown). An engine started with hrtfLater renders 3D sources without one until then: their
direct sound reaches both ears unfiltered.

Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_INVALID_ARGS (NULL, or a set built for another
  rate): the set stays the caller's.
Remarks: the mixer uses the new HRTF from its next block, as with pb_load_hrtf_file.
*/
PbResult pb_hrtf_set_use(PbHrtfSet* set);

/** Frees a set the engine did not take; NULL does nothing. Any thread. */
void pb_hrtf_set_free(PbHrtfSet* set);

/** The name of a result code ("PB_OK", ...), or "PB_ERROR_UNKNOWN". Any thread, any time. */
const char* pb_result_name(int32_t code);

/** Packs a handle: generation << 16 | (index & 0xffff). */
PbHandle pb_make_handle(uint32_t index, uint32_t generation);
/** Bits 0-15 of a handle. */
uint32_t pb_handle_index(PbHandle handle);
/** Bits 16-47 of a handle. */
uint32_t pb_handle_generation(PbHandle handle);

/** Suspends the calling thread for ms milliseconds. */
void pb_sleep_ms(int32_t ms);

/* ======================================================================================================
   Sources, listener and mix
   Functions that take a handle ignore one that names no live source and answer PB_OK, unless said.
   ====================================================================================================== */

/**
Plays a loaded buffer as a 3D source.

Parameters
  key [in]: the buffer's key. x, y, z: position. loop: non-zero to loop. pitch, gain: stored unchanged.
  maxDistance: where the distance attenuation reaches 0. delayMs: start delay. handle [out, optional].
Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_INVALID_ARGS (NULL key);
  PB_ERROR_BUFFER_NOT_FOUND; PB_ERROR_NO_FREE_SOURCE.
*/
PbResult pb_play_3d(const char* key, float x, float y, float z, int32_t loop, float pitch, float gain,
                    float maxDistance, uint32_t delayMs, PbHandle* handle);

/** As pb_play_3d for a 2D source (no position, distance or binaural effect). */
PbResult pb_play_2d(const char* key, int32_t loop, float pitch, float gain, uint32_t delayMs,
                    PbHandle* handle);

/**
Stops a source with a short fade-out. A source not yet due ends at once and enters the finished list.
Return Value: PB_OK (also for a stale handle); PB_ERROR_NOT_INITIALIZED.
Remarks: for a stream or voice waits up to 20 ms for the fade to finish, then releases it.
*/
PbResult pb_stop(PbHandle handle);

/** Stops every source, waits 15 ms and releases the streams and voices of free slots. */
PbResult pb_stop_all(void);

/** Holds a source: its position, fades, ramps and stream reading stand still. */
PbResult pb_pause(PbHandle handle);
/** Releases a held source. */
PbResult pb_resume(PbHandle handle);

/** 1 when the handle names a live source with no stop requested (paused and waiting count), else 0. */
int pb_is_playing(PbHandle handle);

/** Gain, clamped to 0..1. */
PbResult pb_source_set_gain(PbHandle handle, float gain);
/** Playback rate, clamped to 0.1..4 (no effect on streams). */
PbResult pb_source_set_pitch(PbHandle handle, float pitch);
/** Position in world units. */
PbResult pb_source_set_position(PbHandle handle, float x, float y, float z);
/** Dipole directivity: the direction is normalised, weight clamped to 0..1, power at least 0.1. */
PbResult pb_source_set_directivity(PbHandle handle, float dirX, float dirY, float dirZ, float weight,
                                   float power);
/** Directivity weight back to 0. */
PbResult pb_source_clear_directivity(PbHandle handle);
/** Low-pass and attenuation amount, clamped to 0..1. */
PbResult pb_source_set_muffle(PbHandle handle, float amount);
/** Makes the source an axis-aligned box (heard from its point nearest the listener). */
PbResult pb_source_set_area(PbHandle handle, float minX, float minY, float minZ, float maxX, float maxY,
                            float maxZ);
/** Makes it a point again. */
PbResult pb_source_clear_area(PbHandle handle);

/**
Takes up to max handles of sources that ended by themselves (or were stopped before their start).
Return Value: the number copied into handles; 0 when not running.
Thread Safety: one reader at a time.
*/
int32_t pb_finished_sources(PbHandle* handles, int32_t max);

/** Listener position. */
PbResult pb_listener_set_position(float x, float y, float z);
/** Listener orientation: unit forward and up vectors at right angles. */
PbResult pb_listener_set_orientation(float fx, float fy, float fz, float ux, float uy, float uz);
/** Master gain, clamped to 0..1. */
PbResult pb_set_master_gain(float gain);
/** Rate factor for 3D buffer sources behind the listener, clamped to 0.5..1 (0.999 and above: off). */
PbResult pb_set_rear_pitch(float factor);

/* ======================================================================================================
   Sound buffers
   ====================================================================================================== */

/**
Decodes a complete sound held in memory (WAV, FLAC, MP3, Ogg Vorbis or Opus) under a key.

Parameters: key [in]: 1 to 127 characters. data [in], size: the file's bytes.
Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_INVALID_ARGS; PB_ERROR_DECODE_FAILED;
  PB_ERROR_OUT_OF_MEMORY (also when all 2048 entries are in use).
Remarks: a key that exists is replaced: its sources end and the debug log gets a buffer_unload line.
*/
PbResult pb_buffer_load_memory(const char* key, const void* data, size_t size);
/** As pb_buffer_load_memory from a file. */
PbResult pb_buffer_load_file(const char* key, const char* path);
/** From a file with a channel mode: 0 interleaved only, 1 mono copy only, any other value both. */
PbResult pb_buffer_load_file_mode(const char* key, const char* path, int32_t mode);
/**
Unloads a buffer; its sources end at the next block.
Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_BUFFER_NOT_FOUND.
Remarks: waits until the mixer has left any block that may read the samples.
*/
PbResult pb_buffer_unload(const char* key);
/** Unloads every buffer (no log line). */
PbResult pb_buffer_unload_all(void);

/* ======================================================================================================
   Pushed voices
   ====================================================================================================== */

/**
Creates a mono voice played as a 3D source.

Parameters: x, y, z; gain; maxDistance (> 0); targetLatencyMs (fill above which the ring flushes);
  lowMarkMs (the least fill it primes at and steers toward: the voice raises it, by at most 20 ms
  and no further than halfway to the target, to cover how late pushes come, the largest push and
  the device's largest request, and lets it fall back slowly); handle [out, optional].
Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_INVALID_ARGS; PB_ERROR_OUT_OF_MEMORY;
  PB_ERROR_NO_FREE_SOURCE.
*/
PbResult pb_voice_create_3d(float x, float y, float z, float gain, float maxDistance,
                            uint32_t targetLatencyMs, uint32_t lowMarkMs, PbHandle* handle);
/** Creates a 2D voice of 1 or 2 channels. */
PbResult pb_voice_create_2d(float gain, uint32_t channels, uint32_t targetLatencyMs, uint32_t lowMarkMs,
                            PbHandle* handle);
/**
Pushes interleaved frames into a voice's jitter ring; frames beyond its free room are dropped.
Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_INVALID_ARGS (NULL samples with frames);
  PB_ERROR_INVALID_SOURCE (no voice under the handle).
Thread Safety: one producer thread per voice. Safe against the voice's slot being reused meanwhile.
*/
PbResult pb_voice_push(PbHandle handle, const float* samples, uint32_t frames);
/** A voice's statistics; the record is zeroed first. PB_ERROR_INVALID_ARGS for NULL. */
PbResult pb_voice_stats(PbHandle handle, PbVoiceStats* stats);

/* ======================================================================================================
   File and URL streams
   ====================================================================================================== */

/**
Streams a file as a 3D source, decoded on a thread of its own.
Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_INVALID_ARGS (NULL path);
  PB_ERROR_DECODE_FAILED; PB_ERROR_NO_FREE_SOURCE.
*/
PbResult pb_play_file_3d(const char* path, float x, float y, float z, int32_t loop, float pitch, float gain,
                         float maxDistance, PbHandle* handle);
/** Streams a file as a 2D source. */
PbResult pb_play_file_2d(const char* path, int32_t loop, float pitch, float gain, PbHandle* handle);
/**
Streams an https URL (http only to a loopback address) as a 3D source. The download starts at once; network
failures are not reported: a non-looping source ends, a looping one retries with growing waits.
*/
PbResult pb_play_url_3d(const char* url, float x, float y, float z, int32_t loop, float pitch, float gain,
                        float maxDistance, PbHandle* handle);
/** Streams a URL as a 2D source. */
PbResult pb_play_url_2d(const char* url, int32_t loop, float pitch, float gain, PbHandle* handle);

/* ======================================================================================================
   Scene, simulation and reflections
   ====================================================================================================== */

/**
Adds a box (a 0.5-thick wall when vertical, else a slab through y1) to the scene; the first creates the
scene with a floor and a ceiling. Takes effect at the next commit.
Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_INVALID_ARGS (id exists);
  PB_ERROR_NO_FREE_SOURCE (2048 boxes); PB_ERROR_PHONON_FAILED.
*/
PbResult pb_scene_add_box(uint64_t id, float x1, float y1, float z1, float x2, float y2, float z2,
                          float material, int32_t vertical);
/** Removes a box. PB_ERROR_INVALID_ARGS for an unknown id. */
PbResult pb_scene_remove_mesh(uint64_t id);
/** Changes a box's material value (clamped to 0.1..1). */
PbResult pb_scene_set_material(uint64_t id, float material);
/** Removes every box and commits. */
PbResult pb_scene_clear(void);
/** Makes the scene's changes effective. PB_ERROR_NOT_INITIALIZED also without a scene. */
PbResult pb_scene_commit(void);
/** Replaces the ceiling at a height in simulation units. PB_ERROR_NOT_INITIALIZED without a scene. */
PbResult pb_scene_set_ceiling(float height);
/** Sets the material of floor and ceiling; always PB_OK. */
PbResult pb_scene_set_surface_material(float absLow, float absMid, float absHigh, float scattering);
/**
Replaces the scene by one mesh (simulation units).
Parameters: vertices (x, y, z each) and their count (>= 3); triangles (three indices each) and their count
  (>= 1); absorption (3 per material), scattering (1), transmission (3), each optional; materialCount;
  materialIndices (one per triangle, optional).
Return Value: PB_OK; PB_ERROR_NOT_INITIALIZED; PB_ERROR_INVALID_ARGS; PB_ERROR_PHONON_FAILED;
  PB_ERROR_OUT_OF_MEMORY. After a failure no scene exists.
*/
PbResult pb_scene_from_mesh(const float* vertices, int32_t vertexCount, const int32_t* triangles,
                            int32_t triangleCount, const float* absorption, const float* scattering,
                            const float* transmission, int32_t materialCount, const int32_t* materialIndices);
/** Stops the simulator and releases the scene. */
PbResult pb_scene_release(void);
/**
Starts the reflection simulator thread.
Return Value: PB_OK (also when it runs); PB_ERROR_NOT_INITIALIZED; PB_ERROR_INVALID_ARGS (no scene);
  PB_ERROR_PHONON_FAILED; PB_ERROR_DEVICE_FAILED (no thread).
*/
PbResult pb_simulator_start(void);
/** Stops the simulator and joins its thread; the reflection pass stops using its response first. */
PbResult pb_simulator_stop(void);
/** One of eleven material presets (0..10), or NULL. */
const PbMaterial* pb_material_preset(int32_t index);
/** Stores reverberation times (seconds) and switches the reflections on (they sound once a wet is set). */
PbResult pb_set_reflections_times(float low, float mid, float high);
/** Reflection wet, clamped to 0..1; above 0.001 switches them on, else off. */
PbResult pb_set_reflections_wet(float wet);
/** The stored reflection wet. */
float pb_reflections_wet(void);
/** Reflections off, wet 0, effects reset. */
PbResult pb_reset_reflections(void);

/* ======================================================================================================
   Reverb
   ====================================================================================================== */

/**
Sets the mix reverb: room size clamped to 0..2, damping to 0..0.85, wet to 0..1. Runs while wet > 0.001.
Remarks: the comb feedback is held below 1, so the tail always decays.
*/
PbResult pb_set_reverb(float roomSize, float damping, float wet);

/* ======================================================================================================
   Entity layer (one caller thread at a time)
   ====================================================================================================== */

/** Creates an inactive entity. PB_ERROR_INVALID_ARGS (id exists), PB_ERROR_NO_FREE_SOURCE (4096). */
PbResult pb_entity_create(uint64_t id, float x, float y, float z);
/** Stops its sounds and removes it. */
PbResult pb_entity_destroy(uint64_t id);
/** 1 when an entity has the id. */
int pb_entity_exists(uint64_t id);
/** The number of entities. */
int pb_entity_count(void);
/** Activates it: the listener entity starts its looping sounds, others are range-checked. */
PbResult pb_entity_activate(uint64_t id);
/** Stops its sounds; inactive. */
PbResult pb_entity_deactivate(uint64_t id);
/** Moves it (and its sounds); range checks follow. */
PbResult pb_entity_set_position(uint64_t id, float x, float y, float z);
/** pb_entity_set_position for count ids with x, y, z each. */
PbResult pb_entity_set_positions(const int64_t* ids, const float* positions, int32_t count);
/** Sets muffle amounts (clamped to 0..1); unknown ids are skipped. */
PbResult pb_entity_set_muffles(const int64_t* ids, const float* amounts, int32_t count);
/** Makes an entity the listener entity. */
PbResult pb_entity_set_listener(uint64_t id);
/** 1 and the listener entity's position, or 0 without one. */
int pb_listener_entity_position(float* x, float* y, float* z);
/** Lists up to max active, audible entities (ids and x, y, z). Returns the number listed. */
int pb_entity_list_audible(int64_t* ids, float* positions, int32_t max);
/** Plays a buffer on an entity: one-shot when name is NULL, else a named sound (16 per entity). */
PbResult pb_entity_play_buffer(uint64_t id, const char* key, int32_t loop, float pitch, float gain,
                               float maxDistance, const char* name, uint32_t delayMs);
/** Plays a URL stream on an entity: one-shot when name is NULL, else a named sound. */
PbResult pb_entity_play_stream(uint64_t id, const char* url, int32_t loop, float pitch, float gain,
                               float maxDistance, const char* name);
/** Sets a named sound's gain. */
PbResult pb_entity_sound_volume(uint64_t id, const char* name, float gain);
/** Sets a named sound's pitch. */
PbResult pb_entity_sound_pitch(uint64_t id, const char* name, float pitch);
/** Starts linear ramps of pitch and/or gain over frames. */
PbResult pb_entity_sound_ramp(uint64_t id, const char* name, int32_t frames, float pitchTarget,
                              int32_t rampPitch, float gainTarget, int32_t rampGain);
/** Ends a named sound's ramps, reverting (revert non-zero) or keeping the values reached. */
PbResult pb_entity_sound_ramp_end(uint64_t id, const char* name, int32_t revert);
/** Stops a named sound and forgets it. */
PbResult pb_entity_sound_stop(uint64_t id, const char* name);
/** Stops all its sounds (it stays active). */
PbResult pb_entity_stop_sounds(uint64_t id);
/** 1 when some entity position was set since the last call (clears the flag). */
int pb_entity_take_changed(void);
/** Stops every entity's sounds and removes every entity; always PB_OK. */
PbResult pb_entity_clear_all(void);

#ifdef __cplusplus
}
#endif

#endif /* PURLBEAM_H */
