#pragma once
// Tells when the sound server may be back: a PulseAudio server that starts makes its socket anew,
// and the folder it lies in is watched for that (inotify), so an owner waiting for a lost device
// tries again at once rather than on a timer. Where the socket can't be found or watched (a server
// over the network, no runtime folder), nothing is told and the owners' own slow tries remain.

#include <functional>
#include <memory>
#include <string>

namespace sonvela::audio {

class ServerWatch {
public:
    /// Told on the watch's thread ("sound-watch") each time the socket is made; must not wait.
    using Changed = std::function<void()>;
    /// Watches while the handle lives; the first handle starts the watch's thread, the last one
    /// ends it. Once a handle has gone, its callback is not running and is never called again.
    class Handle {
    public:
        ~Handle();
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;

        struct Shared;

    private:
        friend class ServerWatch;
        Handle(std::shared_ptr<Shared> shared, unsigned long id) : m_shared(std::move(shared)), m_id(id) {}
        std::shared_ptr<Shared> m_shared; ///< kept while any handle lives, past the process's statics
        unsigned long m_id;
    };
    static std::unique_ptr<Handle> watch(Changed changed);

    /// Where this process's PulseAudio clients find the server's socket; empty when unknown.
    static std::string socketPath();
};

} // namespace sonvela::audio
