/*
 * Turns a join into a session on the shared LiveKit client. Backends are made over given functions
 * by create, or over a host started from a folder, which ends in create as well. A join claims the
 * library, registers its secrets for scrubbing, sends the connect request and waits for the answer
 * up to a deadline. A good answer hands the claim and the secrets to a Session; a room that turns
 * up after the deadline is closed by letGoOfLateRoom.
 */
#include "hangout/rtc/livekit_backend.h"

#include "hangout/rtc/livekit_client.h"
#include "hangout/rtc/livekit_host.h"
#include "hangout/rtc/livekit_session.h"
#include "hangout/rtc/room.h"

#include "livekit_ffi.pb.h"

#include <spdlog/spdlog.h>

namespace sonvela::rtc {
namespace {

void fillOptions(const RoomOptions& from, lkffi::RoomOptions& to) {
    to.set_auto_subscribe(from.autoSubscribe);
    to.set_adaptive_stream(from.adaptiveStream);
    to.set_dynacast(from.dynacast);
    to.set_single_peer_connection(from.singlePeerConnection);
    // A negative count is raised to 0; cast as it is, -1 would become 4294967295 retries.
    to.set_join_retries(static_cast<std::uint32_t>(std::max(0, from.joinRetries)));
    // Without a config from the caller the field stays unset in the message, which isn't the same
    // as sending one full of defaults.
    if (!from.rtcConfig)
        return;
    auto* config = to.mutable_rtc_config();
    // These casts go by number, so the enumerators on both sides must keep the same values; the
    // compiler doesn't check that.
    config->set_ice_transport_type(static_cast<lkffi::IceTransportType>(from.rtcConfig->iceTransportType));
    config->set_continual_gathering_policy(
        static_cast<lkffi::ContinualGatheringPolicy>(from.rtcConfig->continualGatheringPolicy));
    for (const auto& server : from.rtcConfig->iceServers) {
        auto* ice = config->add_ice_servers();
        ice->add_urls(server.url);
        if (!server.username.empty())
            ice->set_username(server.username);
        if (!server.credential.empty())
            ice->set_password(server.credential);
    }
}

// A connect answered after we gave up is a room nobody listens to: it is let go at once. The join's
// use of the library lasts until the room's handle is gone.
void letGoOfLateRoom(const std::shared_ptr<livekit::Client>& client,
                     const std::shared_ptr<livekit::Client::Use>& use, const lkffi::FfiEvent& late) {
    // A connect that failed brings no handles, so there is nothing to let go of.
    if (!late.connect().has_result())
        return;
    // The calls below name the run the join belonged to. Should that run be over, they do nothing,
    // and can't hit an object of a later run that has the same handle number.
    const auto run = use->run();
    const auto& joined = late.connect().result();
    const auto room = joined.room().handle().id();
    // Participants and their publications can go right away; the room's handle is still needed by
    // the two requests that follow.
    client->drop(joined.local_participant().handle().id(), run);
    for (const auto& present : joined.participants()) {
        client->drop(present.participant().handle().id(), run);
        for (const auto& publication : present.publications())
            client->drop(publication.handle().id(), run);
    }
    lkffi::FfiRequest ready;
    ready.mutable_ready_for_room_event()->set_room_handle(room);
    client->call(ready, nullptr, nullptr, run);
    const auto asyncId = client->nextAsyncId();
    lkffi::FfiRequest request;
    request.mutable_disconnect()->set_room_handle(room);
    request.mutable_disconnect()->set_request_async_id(asyncId);
    request.mutable_disconnect()->set_reason(lkffi::CLIENT_INITIATED);
    // The wait below has its deadline at now, because this runs on the dispatcher and mustn't hold
    // it up. If the answer is already in, the room's handle is dropped on the spot; otherwise the
    // closure drops it later, and holds the claim so that the library keeps running until then.
    auto pending = client->expect(asyncId);
    // A refused disconnect gets no answer, so the entry is taken out and the handle dropped
    // without waiting.
    if (!client->call(request, nullptr, nullptr, run)) {
        client->forget(asyncId);
        client->drop(room, run);
        return;
    }
    // The room's handle goes once the library has closed it.
    if (pending->wait(std::chrono::steady_clock::now(),
                      [client, room, use, run](const lkffi::FfiEvent&) { client->drop(room, run); }))
        client->drop(room, run);
}

} // namespace

Result<std::shared_ptr<LiveKitBackend>> LiveKitBackend::create(const LiveKitFunctions& functions,
                                                               Options options) {
    // The sdk name and version count for the client's first backend: when a client is already
    // live, it is returned with the options it was made with.
    auto client = livekit::Client::of(functions, livekit::Client::Options{options.sdk, options.sdkVersion});
    if (!client)
        return std::move(client).error();
    return std::make_shared<LiveKitBackend>(std::move(client).value(), std::move(options));
}

Result<std::shared_ptr<LiveKitBackend>> LiveKitBackend::loadBesideProgram(Options options) {
    std::error_code error;
    // Linux keeps the running program's path behind this link, so the folder doesn't depend on the
    // working directory or on how the program was called.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        spdlog::warn("hangout: couldn't tell where the program is: {}", error.message());
        return liveKitMissing();
    }
    return loadFrom(program.parent_path(), std::move(options));
}

Result<std::shared_ptr<LiveKitBackend>> LiveKitBackend::loadFrom(const std::filesystem::path& folder,
                                                                 Options options) {
    auto functions = startLiveKitHost(folder);
    if (!functions)
        return std::move(functions).error();
    return create(functions.value(), std::move(options));
}

LiveKitBackend::LiveKitBackend(std::shared_ptr<livekit::Client> client, Options options)
    : m_client(std::move(client)), m_options(std::move(options)) {}

LiveKitBackend::~LiveKitBackend() = default;

std::shared_ptr<BackendSession> LiveKitBackend::join(const std::string& url, const std::string& token,
                                                     const RoomOptions& options,
                                                     std::shared_ptr<EventSink> sink) {
    // Whatever goes wrong here is a refused join: nothing unwinds into the room's worker.
    try {
        if (url.empty() || token.empty()) {
            spdlog::warn("hangout: LiveKit join refused: no address or no token");
            return nullptr;
        }
        // The claim starts the library if it isn't running, and keeps that run from ending for
        // lack of users while it is held.
        auto use = m_client->use();
        if (!use) {
            spdlog::warn("hangout: LiveKit join refused: LiveKit was shut down");
            return nullptr;
        }
        // Registered before the request goes out, so that a text logged about this join can be
        // scrubbed. On success the same list goes to the session; a refusal or a timeout takes it
        // back through forgetSecrets.
        std::vector<std::string> secrets{token};
        if (options.rtcConfig)
            for (const auto& server : options.rtcConfig->iceServers) {
                secrets.push_back(server.username);
                secrets.push_back(server.credential);
            }
        std::erase(secrets, std::string());
        for (const auto& secret : secrets)
            m_client->addSecret(secret);
        auto forgetSecrets = [&] {
            for (const auto& secret : secrets)
                m_client->removeSecret(secret);
        };

        const auto asyncId = m_client->nextAsyncId();
        lkffi::FfiRequest request;
        auto* connect = request.mutable_connect();
        connect->set_url(url);
        connect->set_token(token);
        connect->set_request_async_id(asyncId);
        fillOptions(options, *connect->mutable_options());
        // Registered before the request is sent: the answer may come on the library's thread
        // before call returns, and an answer without an entry is thrown away.
        auto pending = m_client->expect(asyncId);
        lkffi::FfiResponse response;
        std::string error;
        if (!m_client->call(request, &response, &error, use.run())) {
            m_client->forget(asyncId);
            spdlog::warn("hangout: LiveKit join refused: {}", error);
            forgetSecrets();
            return nullptr;
        }
        auto client = m_client;
        // Behind a shared pointer, so that both this method and the closure below can hold the
        // claim. After a timeout the closure's copy keeps the run going until the late connect has
        // been dealt with.
        auto lateUse = std::make_shared<livekit::Client::Use>(std::move(use));
        const auto* answer = pending->wait(
            std::chrono::steady_clock::now() + m_options.connectTimeout,
            [client, lateUse](const lkffi::FfiEvent& late) { letGoOfLateRoom(client, lateUse, late); });
        // Null also comes when the run ended during the wait, which can be sooner than the
        // timeout.
        if (!answer) {
            spdlog::warn("hangout: LiveKit join gave no answer within {} ms",
                         m_options.connectTimeout.count());
            forgetSecrets();
            return nullptr;
        }
        if (!answer->connect().has_result()) {
            // Scrubbed before forgetSecrets, after which scrub would no longer know what to look
            // for.
            spdlog::warn("hangout: LiveKit join refused: {}", m_client->scrub(answer->connect().error()));
            forgetSecrets();
            return nullptr;
        }
        // The answer points into pending, which lives to the end of this block. The closure given
        // to wait is gone by now, so the claim can be moved out to the session.
        return livekit::Session::create(m_client, std::move(*lateUse), std::move(sink),
                                        answer->connect().result(), m_options.requestTimeout,
                                        std::move(secrets));
    } catch (const std::exception& e) {
        spdlog::warn("hangout: LiveKit join failed: {}", e.what());
        return nullptr;
    }
}

} // namespace sonvela::rtc
