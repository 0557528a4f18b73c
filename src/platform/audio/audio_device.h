#pragma once
/*
Audio devices: listing, opening and running playback and capture devices.

Two backends stand behind one interface. "sdl" drives real devices through SDL2 (its dummy and disk
drivers work without a sound card); a device goes straight to a PulseAudio server as a stream of its
own when one answers and SDL isn't told to use another driver, and no call waits for that server for
more than a few seconds (an open that it doesn't answer in time is SV_AUDIO_ERROR_TIMED_OUT; once a
server has answered, the process never opens a device past it through SDL, so a server that restarts
is waited for rather than bypassed). "manual" opens no device at all: the test that owns it asks for N
frames with `sv_audio_manual_pull` and gets exactly what the data callback produced, on its own
thread.

The backend is chosen once per process with `sv_audio_set_backend` (or the environment variable
SONVELA_AUDIO_BACKEND) before any device is opened.

Callback Safety: the data callback runs on the device thread (or, for the manual backend, on the pulling
thread). It must only move samples: no locks a UI thread can hold, no allocation, no logging.
*/

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/// Results of the device functions.
typedef enum SvAudioResult {
    SV_AUDIO_OK = 0,
    SV_AUDIO_ERROR_INVALID_ARGS = 1,
    SV_AUDIO_ERROR_NO_BACKEND = 2,
    SV_AUDIO_ERROR_DEVICE_FAILED = 3,
    SV_AUDIO_ERROR_OUT_OF_MEMORY = 4,
    SV_AUDIO_ERROR_WRONG_BACKEND = 5,
    SV_AUDIO_ERROR_TIMED_OUT = 6, ///< the sound server is there but didn't answer in time
} SvAudioResult;

/// What a device does.
typedef enum SvAudioKind { SV_AUDIO_PLAYBACK = 1, SV_AUDIO_CAPTURE = 2 } SvAudioKind;

/// One device as listed.
typedef struct SvAudioDeviceInfo {
    char name[256];    ///< device name, NUL-terminated
    int32_t isDefault; ///< non-zero for the system default of its kind
} SvAudioDeviceInfo;

/// Called on the device thread. Playback fills `output` (frames x channels floats, interleaved, zeroed
/// before the call); capture reads `input`. The other pointer is NULL.
typedef void (*SvAudioDataCallback)(void* user, float* output, const float* input, uint32_t frames);

/// Called once when the device went away (unplugged, server gone). May run on any thread.
typedef void (*SvAudioLostCallback)(void* user);

/// How to open a device; make one with `sv_audio_device_config_init`.
typedef struct SvAudioDeviceConfig {
    SvAudioKind kind;
    const char* deviceName; ///< NULL or empty: the system default
    uint32_t sampleRate;    ///< 0: 48000
    uint32_t channels;      ///< 0: 2
    uint32_t periodFrames;  ///< 0: 480
    /// How much sound a playback device may hold, in ms, on a PulseAudio server, which asks for
    /// about periodFrames at a time; 0: four periods. SDL sizes its own (one period).
    uint32_t bufferMs;
    /// How much of that buffer a playback stream on a PulseAudio server keeps filled, in ms: the
    /// server is handed only what keeps this much waiting in it, which is the delay it adds; 0: all
    /// it asks for. The buffer's size still sets how often the server itself wakes.
    uint32_t queueMs;
    /// How much a capture device on a PulseAudio server is handed at a time, in frames; 0: a
    /// period. Every hand-over wakes the server and the stream's thread.
    uint32_t fragmentFrames;
    SvAudioDataCallback dataCallback;
    SvAudioLostCallback lostCallback; ///< optional
    void* user;
    const char* streamName; ///< what the sound server lists the stream as; NULL: the program's name
    const char* role;       ///< the sound server's media role ("phone", "music", "event"); NULL: none
    /// A playback stream with a queue raises it by half a period each time the server runs dry, up
    /// to all of the buffer the server gave it, and lowers it by as much after this many ms of play
    /// without running dry, down to queueMs; 0: 30000.
    uint32_t queueEaseMs;
} SvAudioDeviceConfig;

/// The actual format an open device runs with.
typedef struct SvAudioDeviceFormat {
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t periodFrames;
    uint32_t periods;
    char backend[16]; ///< "sdl:<driver>" cut to 15 characters, "pulse" or "manual"
} SvAudioDeviceFormat;

typedef struct SvAudioDevice SvAudioDevice;

/*
Chooses the backend by name: "sdl" or "manual".

Return Value: SV_AUDIO_OK; SV_AUDIO_ERROR_INVALID_ARGS for another name.
Thread Safety: call before any device or context exists.
*/
SvAudioResult sv_audio_set_backend(const char* name);

/// The name of the backend in use ("sdl" or "manual").
const char* sv_audio_backend_name(void);

/*
Takes a reference on the backend. SDL's audio subsystem is started by the first one only where SDL's
own devices are used; devices on a PulseAudio server need none of it, and never wait for SDL's start,
which waits on that server without a limit.

Return Value: SV_AUDIO_OK; SV_AUDIO_ERROR_NO_BACKEND when SDL's audio cannot start.
Remarks: every successful call needs one `sv_audio_context_release`.
*/
SvAudioResult sv_audio_context_acquire(void);

/// Drops a reference taken with `sv_audio_context_acquire`.
void sv_audio_context_release(void);

/*
Lists up to `max` devices of a kind into `out` (optional when max is 0) and the number listed in `count`.
On a PulseAudio server the list comes from the server itself, waiting for it at most 2 s (by the names
SDL gives them); SDL lists only where no server has ever answered.

Return Value: SV_AUDIO_OK; SV_AUDIO_ERROR_INVALID_ARGS without `count`; SV_AUDIO_ERROR_NO_BACKEND
when the backend cannot start (or the server went); SV_AUDIO_ERROR_TIMED_OUT when a server is there
but didn't answer in time.
*/
SvAudioResult sv_audio_list_devices(SvAudioKind kind, SvAudioDeviceInfo* out, uint32_t max, uint32_t* count);

/// A configuration of the given kind with every default and no callback.
SvAudioDeviceConfig sv_audio_device_config_init(SvAudioKind kind);

/*
Opens a device (not started). `out` is set to NULL first.

Return Value: SV_AUDIO_OK; SV_AUDIO_ERROR_INVALID_ARGS without config, callback or out;
SV_AUDIO_ERROR_NO_BACKEND; SV_AUDIO_ERROR_DEVICE_FAILED when the device cannot be opened;
SV_AUDIO_ERROR_OUT_OF_MEMORY.
*/
SvAudioResult sv_audio_device_open(const SvAudioDeviceConfig* config, SvAudioDevice** out);

/// Starts calling the data callback. SV_AUDIO_ERROR_INVALID_ARGS for NULL.
SvAudioResult sv_audio_device_start(SvAudioDevice* device);

/*
Stops the device. Returns only after the last data callback has finished; none runs afterwards until the
next start.
*/
SvAudioResult sv_audio_device_stop(SvAudioDevice* device);

/*
Pauses a started device, or lets it go on, without waiting for the device: on a PulseAudio server its
stream is corked (the server then does no work for it, and a capture stream's buffered input is
dropped), SDL pauses its device, and a paused manual device takes no push or pull. A callback under
way may still finish after a pause returns; none starts until the device goes on. A stop, a start or a
close ends the pause.

Return Value: SV_AUDIO_OK; SV_AUDIO_ERROR_INVALID_ARGS for NULL; SV_AUDIO_ERROR_DEVICE_FAILED for a
device that is not started.
*/
SvAudioResult sv_audio_device_pause(SvAudioDevice* device, int paused);

/// Non-zero while a device is paused by sv_audio_device_pause; 0 for NULL.
int sv_audio_device_paused(const SvAudioDevice* device);

/// Stops and frees a device; NULL is ignored. Waits for no sound server.
void sv_audio_device_close(SvAudioDevice* device);

/// Once a device's lost callback has run: non-zero when it went with its sound server (the server
/// ended or broke the connection), 0 when the device alone went (unplugged). 0 for NULL.
int sv_audio_device_lost_with_server(const SvAudioDevice* device);

/// What a playback stream on a PulseAudio server keeps waiting on it now, in frames, and how often
/// it has raised that since it opened; both 0 for a device that keeps no queue. Never waits.
void sv_audio_device_queue(const SvAudioDevice* device, uint32_t* frames, uint32_t* raises);

/// The format the device actually runs with. SV_AUDIO_ERROR_INVALID_ARGS for NULL pointers.
SvAudioResult sv_audio_device_format(const SvAudioDevice* device, SvAudioDeviceFormat* format);

/* ---- Manual backend (tests) ---- */

/// Replaces the device names the manual backend lists for a kind; the first is the default.
void sv_audio_manual_set_devices(SvAudioKind kind, const char* const* names, uint32_t count);

/// Makes the next `count` opens of the manual backend fail with SV_AUDIO_ERROR_DEVICE_FAILED.
void sv_audio_manual_fail_opens(uint32_t count);

/// While `hold` is non-zero, manual opens wait, as opens do while a sound server stalls; zero lets
/// them go on.
void sv_audio_manual_hold_opens(int hold);

/// How many manual opens are waiting on the hold now.
uint32_t sv_audio_manual_held_opens(void);

/// The most recently opened manual device of a kind that is still open, or NULL.
SvAudioDevice* sv_audio_manual_last_device(SvAudioKind kind);

/// Non-zero while a manual device is started and not paused, so a push or pull reaches its callback.
int sv_audio_manual_running(const SvAudioDevice* device);

/// The device name a manual device was opened with ("" for the default).
const char* sv_audio_manual_device_name(const SvAudioDevice* device);

/*
Runs the playback callback for exactly `frames` frames into `out` (frames x channels floats).

Return Value: SV_AUDIO_OK; SV_AUDIO_ERROR_WRONG_BACKEND for a device that is not manual playback;
SV_AUDIO_ERROR_DEVICE_FAILED when the device is not started or is paused (out is then zeroed).
*/
SvAudioResult sv_audio_manual_pull(SvAudioDevice* device, float* out, uint32_t frames);

/// As sv_audio_manual_pull, on the most recently opened manual playback device still open, which
/// can't close meanwhile: for a test that drains an output its owner may close at any moment.
/// SV_AUDIO_ERROR_DEVICE_FAILED, out untouched, when none is open.
SvAudioResult sv_audio_manual_pull_last(float* out, uint32_t frames);

/// Hands `frames` captured frames to a manual capture device's callback; SV_AUDIO_ERROR_DEVICE_FAILED,
/// and nothing handed, while the device is not started or is paused.
SvAudioResult sv_audio_manual_push(SvAudioDevice* device, const float* in, uint32_t frames);

/// As sv_audio_manual_push, on the most recently opened manual capture device still open, which
/// can't close meanwhile: for a test whose devices open and close on their owners' threads.
/// SV_AUDIO_ERROR_DEVICE_FAILED when none is open.
SvAudioResult sv_audio_manual_push_last(const float* in, uint32_t frames);

/// The format of the most recently opened manual device of a kind still open; false when none is.
int sv_audio_manual_last_format(SvAudioKind kind, SvAudioDeviceFormat* format);

/// Reports the manual device as lost (its lost callback runs on the calling thread).
void sv_audio_manual_signal_lost(SvAudioDevice* device);

/// While `down` is non-zero the manual backend acts as a sound server that has gone: every open
/// manual device is lost with its server (their lost callbacks run on the calling thread), and
/// opens fail with SV_AUDIO_ERROR_NO_BACKEND. Zero: the server is back.
void sv_audio_manual_set_server_down(int down);

#ifdef __cplusplus
}
#endif
