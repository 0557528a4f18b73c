#pragma once
// One audio device and the one thread that owns it. Opening, starting, pausing, stopping and closing
// a device can each wait on the sound server, so callers only ask: every ask returns at once, the
// owner's thread carries it out, and what came of it is handed to the caller later, where the caller
// says (its UI queue). The owner hears when its device goes: a device lost with its sound server (or
// one whose server doesn't answer an open in time) is opened again by itself once the server answers
// (a server that starts again is seen as it makes its socket: `ServerWatch`), and the caller hears
// once that it was lost and once that it is back. The thread ends while nothing
// is asked of the device, and the next ask starts it again.

#include "core/named_thread.h"
#include "platform/audio/audio_device.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace sonvela::audio {

/// What became of the device, told once each time it happens.
enum class DeviceNews {
    Opened,    ///< open as asked (and started, when that was asked)
    Failed,    ///< didn't open; nothing more is tried until the next open
    Lost,      ///< went with its sound server, or the server didn't answer: tried again until it's back
    Back,      ///< open again after a loss, as it was asked to be
    Unplugged, ///< the device itself went while its server stayed: left as it is for the user,
               ///< or opened again at once when the options say so
};

/// "opened", "failed", "lost", "back" or "unplugged", for the log.
const char* deviceNewsText(DeviceNews news);

class DeviceOwner {
public:
    using Task = std::function<void()>;
    struct Options {
        /// The owner thread's name (at most 15 characters).
        std::string thread = "audio-device";
        /// The device's format, its data callback and that callback's user; the owner's own lost
        /// callback replaces any given.
        SvAudioDeviceConfig config{};
        /// What the data callback reads: kept until the device has closed, also when the owner goes
        /// first and its thread finishes a close behind it.
        std::shared_ptr<void> keep;
        /// The name to open (empty: the system default), asked on the owner thread at every open.
        std::function<std::string()> deviceName;
        /// Hands the news on to where the caller hears it (its UI queue); empty: told on the owner
        /// thread.
        std::function<void(Task)> post;
        /// Told each piece of news with the device layer's code of the failure behind it.
        std::function<void(DeviceNews, SvAudioResult)> news;
        /// How often a lost device is tried again while its server doesn't answer; a server that
        /// starts again (its socket made anew) is tried soon after, whenever that is.
        std::chrono::milliseconds retryEvery{std::chrono::milliseconds(1000)};
        /// A device that went alone is closed and opened again at once (on the name asked for
        /// then), rather than left to the user.
        bool reopenUnplugged = false;
        /// Told at once, on whatever thread the device layer heard it, that the device went (and
        /// whether with its server), before the owner's news: for a user that must stop taking
        /// input then. It must not wait or call the owner.
        std::function<void(bool withServer)> lostNow;
    };

    explicit DeviceOwner(Options options);
    /// Closes the device behind and never waits: a thread still at work finishes on its own, with
    /// `keep` held and telling nobody, and is joined once it is done (at the latest at exit).
    ~DeviceOwner();
    DeviceOwner(const DeviceOwner&) = delete;
    DeviceOwner& operator=(const DeviceOwner&) = delete;

    /// Asks for the device open and started (or open and stopped); returns at once.
    void open(bool started);
    void start();
    /// Stops it: once the owner has done so, no data callback runs until the next start.
    void stop();
    /// Pauses a started device, or lets it go on, without closing it.
    void pause(bool paused);
    /// Closes it and opens it again on the name asked for now (a changed choice), as it was.
    void reopen();
    /// Closes it; a loss from before is forgotten.
    void close();

    /// Open now (a snapshot; the device may be going).
    bool isOpen() const;
    /// Lost and waiting for its server.
    bool isLost() const;
    /// No thread at work: no device is open and no data callback runs until the next ask, from
    /// whoever alone asks.
    bool atRest() const;
    /// The format the open device runs with; false while none is open.
    bool format(SvAudioDeviceFormat& out) const;
    /// Runs `work` with the open device (or null), which isn't closed meanwhile. For statistics and
    /// tests; `work` must not wait.
    void withDevice(const std::function<void(SvAudioDevice*)>& work) const;

    struct Impl;

private:
    template <class Change> void ask(Change change);

    std::shared_ptr<Impl> m_impl;
    NamedThread m_thread;
};

} // namespace sonvela::audio
