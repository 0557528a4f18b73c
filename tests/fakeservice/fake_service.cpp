#include "fakeservice/fake_service.h"

#include "core/named_thread.h"
#include "fakeservice/api_replies.h"
#include "fakeservice/id_sequence.h"
#include "fakeservice/media_server.h"
#include "fakeservice/routes.h"
#include "fakeservice/service_folder.h"
#include "fakeservice/service_state.h"
#include "fakeservice/state_tables.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace sonvela::fakeservice {

namespace {

constexpr const char* kLoopback = "127.0.0.1";
// The seeded speakers, each on the stage of a seeded hangout (hangout_routes.cpp lists them there):
// Theo in River's Book club, Jonas hosting the weather desk, where River joins the audience.
struct SeededVoice {
    const char* room;
    const char* username;
    const char* text; ///< empty: the speaker script's own
    bool desk;        ///< started only with MediaOptions::seedDeskSpeaker
};
constexpr SeededVoice kSeededVoices[] = {
    {"hg-book-club", "theo_w", "", false},
    {"hg-weather-desk", "jonas.b",
     "Good morning from the weather desk. Rain over the valley by noon, clearing tonight. Raise your hand "
     "if you have a question.",
     true},
};
// Children get this long to leave their rooms and exit, so the service ends within a second.
constexpr auto kChildGrace = std::chrono::milliseconds(600);
// How often the service looks whether its media server still runs, and how many times a run
// starts it again before it gives up (a server that keeps dying is not hidden forever).
constexpr auto kMediaWatchEvery = std::chrono::milliseconds(250);
constexpr int kMediaRestarts = 5;
constexpr const char* kMediaRestarting = "The hangout's sound server stopped; it is being restarted.";
constexpr const char* kMediaGone = "The hangout's sound server isn't running.";

// A stop waits for every connection's worker, and the library keeps an idle keep-alive connection
// for up to five seconds. Shutting this server's accepted sockets down ends those waits at once, so
// the service stops promptly with clients still connected. Only sockets whose own end is this port and
// which do not listen are touched: a client in the same process keeps its connections.
void shutDownAcceptedSockets(int port) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        const std::string name = entry.path().filename().string();
        char* end = nullptr;
        const long fd = std::strtol(name.c_str(), &end, 10);
        if (name.empty() || !end || *end != '\0')
            continue;
        sockaddr_in local{};
        socklen_t size = sizeof local;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
            local.sin_family != AF_INET || ntohs(local.sin_port) != port)
            continue;
        int listening = 1;
        socklen_t length = sizeof listening;
        if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 ||
            listening)
            continue;
        shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
}

// An HTTP server on its own thread.
struct HttpServer {
    httplib::Server server;
    NamedThread thread;
    int port = 0;

    Result<int> start(int wanted, const char* name) {
        // The library's default also sets SO_REUSEPORT, which lets a second copy listen on a taken
        // port and quietly share its requests; only SO_REUSEADDR is wanted.
        server.set_socket_options([](int sock) {
            int yes = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        if (wanted == 0) {
            port = server.bind_to_any_port(kLoopback);
        } else {
            port = server.bind_to_port(kLoopback, wanted) ? wanted : -1;
        }
        if (port <= 0)
            return Error{0,
                         "listen",
                         std::string("The ") + name + " server can't listen on port " +
                             std::to_string(wanted),
                         {}};
        thread = NamedThread("fake-service", [this] { server.listen_after_bind(); });
        // stop() only reaches a server whose loop runs, so start returns once it does.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return port;
    }
    void stop() {
        if (!thread.joinable())
            return;
        server.stop();
        shutDownAcceptedSockets(port);
        thread.join();
    }
};

void logRequests(httplib::Server& server, const char* name) {
    server.set_logger([name](const httplib::Request& req, const httplib::Response& res) {
        std::fprintf(stderr, "fakeservice: %s %s %s -> %d\n", name, req.method.c_str(), req.path.c_str(),
                     res.status);
    });
}

// A route nobody wrote yet answers in the API's error shape and says so on the console, so the
// engineer adding a screen sees which endpoint is missing.
void answerUnknownRoutes(httplib::Server& server) {
    httplib::Server::HandlerWithResponse handler = [](const httplib::Request& req, httplib::Response& res) {
        if (res.status != 404 || !res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        std::fprintf(stderr, "fakeservice: no route for %s %s\n", req.method.c_str(), req.path.c_str());
        sendError(res, 404, "NOT_FOUND", "The local service has no " + req.method + " " + req.path);
        return httplib::Server::HandlerResponse::Handled;
    };
    server.set_error_handler(std::move(handler));
}

// Requests without the key are refused before any route sees them, as the real servers do, so a
// client that forgets a header fails here too. The control endpoints under "/dev" need none, and the
// storage addresses under "/storage" and the media server's notices are checked by their own
// signature, as real storage and a real media server's are.
void requireKey(httplib::Server& server, const std::string& header, const std::string& key, bool api) {
    if (key.empty())
        return;
    httplib::Server::HandlerWithResponse check = [header, key, api](const httplib::Request& req,
                                                                    httplib::Response& res) {
        if (api && (req.path.rfind("/dev/", 0) == 0 || req.path.rfind("/storage/", 0) == 0 ||
                    req.path == kMediaWebhookPath))
            return httplib::Server::HandlerResponse::Unhandled;
        if (req.get_header_value(header) == key)
            return httplib::Server::HandlerResponse::Unhandled;
        std::fprintf(stderr, "fakeservice: %s %s without the right %s header\n", req.method.c_str(),
                     req.path.c_str(), header.c_str());
        if (api) {
            sendError(res, 403, "INVALID_API_KEY", "The API key is missing or wrong");
        } else {
            res.status = 401;
            res.set_content(R"({"message":"Invalid API key"})", "application/json");
        }
        return httplib::Server::HandlerResponse::Handled;
    };
    server.set_pre_routing_handler(std::move(check));
}

// The answers to the API's changes wait while "/dev/late-answers" says so, after the route acted, and
// are lost (a gateway's 504, a reset connection) while "/dev/lost-answers" says so.
void holdLateAnswers(httplib::Server& server, ServiceState& state) {
    server.set_post_routing_handler([&state](const httplib::Request& req, httplib::Response& res) {
        // Both are decided as the change is made: a fault asked for while an answer waits is the next
        // change's.
        const auto lost = state.lostAnswers.take(req.method, req.path, res.status);
        const auto late = state.lateAnswers.waitFor(req.method, req.path);
        if (late.count() > 0) {
            std::fprintf(stderr, "fakeservice: api %s %s answered %lld ms late\n", req.method.c_str(),
                         req.path.c_str(), static_cast<long long>(late.count()));
            std::this_thread::sleep_for(late);
        }
        if (!lost)
            return;
        if (*lost == LostAnswers::Fault::GatewayTimeout) {
            std::fprintf(stderr, "fakeservice: api %s %s made, answered as a gateway's 504\n",
                         req.method.c_str(), req.path.c_str());
            answerAsGatewayTimeout(res);
            return;
        }
        const bool reset = resetConnection(req);
        std::fprintf(stderr, "fakeservice: api %s %s made, %s\n", req.method.c_str(), req.path.c_str(),
                     reset ? "its connection reset with no answer"
                           : "but its connection was not found to reset");
    });
}

// A private database in memory filled with the seed: what a test's service changes goes with it.
Keeping keptInMemory(const Seed& seed) {
    auto keeping = keepInMemory();
    if (!keeping)
        throw std::runtime_error(keeping.error().message);
    if (auto filled = keeping.value().tables->fill(seed, "seed"); !filled)
        throw std::runtime_error(filled.error().message);
    return std::move(keeping).value();
}

} // namespace

struct FakeService::Impl {
    Impl(Keeping kept, Seed seed, MediaOptions media)
        : keeping(std::move(kept)), state(std::move(seed), std::move(keeping.tables)),
          media(std::move(media)), mediaKeys(this->media.keys) {
        if (auto sessions = state.sessions.keepIn(*keeping.database); !sessions)
            throw std::runtime_error(sessions.error().message);
        if (!keeping.audioFolder.empty())
            state.storage.keepIn(keeping.audioFolder);
        state.store.with([](nlohmann::json& data) {
            IdSequence::passKept(data);
            markHangoutParticipantsAway(data);
        });
        // Also without a media server: a test that stands in for one signs its notices with it.
        if (mediaKeys.apiSecret.empty())
            mediaKeys.apiSecret = randomToken();
        state.mediaKeys = mediaKeys;
    }
    /// The database under the state; it outlives the state's tables.
    Keeping keeping;
    ServiceState state;
    HttpServer api;
    HttpServer auth;
    MediaOptions media;
    MediaKeys mediaKeys;
    std::string mediaProblem;
    MediaSetup mediaSetup; ///< as resolved at the start, for a restart
    std::string webhookUrl;
    /// The seeded speakers found in the seed, and their processes while they run.
    struct Speaker {
        const SeededVoice* voice = nullptr;
        std::string id;
        std::string name;
        ChildProcess process;
    };
    std::vector<Speaker> speakers;
    ChildProcess mediaServer;
    // Owns the children it restarts: they end with it (see ChildProcess), so it is stopped first.
    NamedThread mediaWatcher;

    // Returns the port taken, or 0 after logging why there is no media server.
    int startMedia();
    void startSpeakers(int port);
    /// The running speakers' member ids, by room.
    std::map<std::string, std::string> speakerIds() const;
    void watchMedia(std::stop_token stop);
    void stopMedia();
};

int FakeService::Impl::startMedia() {
    if (!media.enabled)
        return 0;
    auto setup = resolveMediaSetup({media.node, {media.scriptDir, media.npmDir}, mediaKeys});
    // The server tells this service who joins and leaves its rooms.
    webhookUrl = "http://127.0.0.1:" + std::to_string(api.port) + kMediaWebhookPath;
    auto server = setup ? startMediaServer(setup.value(), webhookUrl, std::chrono::seconds(20),
                                           media.holdOutFirstTrackOf, media.deafenFirstJoinOf)
                        : Result<RunningMediaServer>(setup.error());
    if (!server) {
        mediaProblem = server.error().message;
        std::fprintf(stderr, "fakeservice: no media server (%s); hangouts join without sound\n",
                     mediaProblem.c_str());
        return 0;
    }
    mediaSetup = setup.value();
    mediaServer = std::move(server.value().process);
    const int port = server.value().port;
    if (media.seedSpeaker) {
        for (const auto& voice : kSeededVoices) {
            if (voice.desk && !media.seedDeskSpeaker)
                continue;
            const auto [id, name] = state.store.with([&voice](nlohmann::json& data) {
                for (const auto& m : data["members"])
                    if (m.value("username", "") == voice.username)
                        return std::pair(m.value("id", ""), m.value("full_name", ""));
                return std::pair(std::string(), std::string());
            });
            if (id.empty())
                std::fprintf(stderr, "fakeservice: no seeded speaker in %s (the seed has no member %s)\n",
                             voice.room, voice.username);
            else
                speakers.push_back({&voice, id, name, {}});
        }
    }
    startSpeakers(port);
    state.media.attach(port, mediaKeys, speakerIds());
    std::string talking;
    for (const auto& [room, id] : speakerIds())
        talking += "; a seeded speaker talks in " + room;
    std::fprintf(stderr, "fakeservice: media server on 127.0.0.1:%d%s\n", port, talking.c_str());
    mediaWatcher = NamedThread("media-watch", [this](std::stop_token stop) { watchMedia(std::move(stop)); });
    return port;
}

void FakeService::Impl::startSpeakers(int port) {
    for (auto& speaker : speakers) {
        if (speaker.id.empty())
            continue;
        auto started = startSeedSpeaker(mediaSetup, port, speaker.voice->room, speaker.id, speaker.name,
                                        speaker.voice->text);
        if (started) {
            speaker.process = std::move(started).value();
        } else {
            std::fprintf(stderr, "fakeservice: no seeded speaker in %s (%s)\n", speaker.voice->room,
                         started.error().message.c_str());
            speaker.id.clear();
        }
    }
}

std::map<std::string, std::string> FakeService::Impl::speakerIds() const {
    std::map<std::string, std::string> ids;
    for (const auto& speaker : speakers)
        if (!speaker.id.empty())
            ids[speaker.voice->room] = speaker.id;
    return ids;
}

// A media server that ended would leave every token pointing at a dead address: while it is down
// the token route refuses with why, and the server is started again on a new port.
void FakeService::Impl::watchMedia(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    int restarts = 0;
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, kMediaWatchEvery, [] { return false; });
        }
        if (stop.stop_requested() || mediaServer.running())
            continue;
        if (restarts >= kMediaRestarts) {
            state.media.setOutage(kMediaGone);
            std::fprintf(stderr,
                         "fakeservice: the media server ended again after %d restarts; hangout tokens are "
                         "refused until the service restarts\n",
                         restarts);
            return;
        }
        state.media.setOutage(kMediaRestarting);
        std::fprintf(stderr,
                     "fakeservice: the media server ended; hangout tokens are refused while it restarts\n");
        ++restarts;
        auto server = startMediaServer(mediaSetup, webhookUrl, std::chrono::seconds(20),
                                       media.holdOutFirstTrackOf, media.deafenFirstJoinOf);
        if (!server) {
            state.media.setOutage(kMediaGone);
            std::fprintf(stderr,
                         "fakeservice: the media server couldn't restart (%s); hangout tokens are refused "
                         "until the service restarts\n",
                         server.error().message.c_str());
            return;
        }
        mediaServer = std::move(server.value().process);
        const int port = server.value().port;
        for (auto& speaker : speakers)
            speaker.process.stop(kChildGrace); // it sat in the dead server's room
        startSpeakers(port);
        state.media.attach(port, mediaKeys, speakerIds());
        std::fprintf(stderr, "fakeservice: media server restarted on 127.0.0.1:%d\n", port);
    }
}

void FakeService::Impl::stopMedia() {
    mediaWatcher.requestStop();
    mediaWatcher.join();
    std::vector<ChildProcess*> children;
    for (auto& speaker : speakers)
        children.push_back(&speaker.process);
    children.push_back(&mediaServer);
    stopAll(children, kChildGrace);
    // After the server went, so a control call under way fails at once instead of holding this up.
    state.media.detach();
}

FakeService::FakeService(Seed seed, ClientKeys keys, MediaOptions media)
    : FakeService(keptInMemory(seed), Seed(seed), std::move(keys), std::move(media)) {}

FakeService::FakeService(Keeping keeping, Seed seed, ClientKeys keys, MediaOptions media)
    : m_impl(std::make_unique<Impl>(std::move(keeping), std::move(seed), std::move(media))) {
    requireKey(m_impl->auth.server, "apikey", keys.anon, false);
    requireKey(m_impl->api.server, "X-API-Key", keys.api, true);
    registerAuthRoutes(m_impl->auth.server, m_impl->state);
    registerApiRoutes(m_impl->api.server, m_impl->state);
    logRequests(m_impl->auth.server, "auth");
    logRequests(m_impl->api.server, "api");
    answerUnknownRoutes(m_impl->api.server);
    holdLateAnswers(m_impl->api.server, m_impl->state);
}

FakeService::~FakeService() {
    stop();
}

Result<Ports> FakeService::start(Ports wanted) {
    auto fail = [this](Error error) -> Result<Ports> {
        stop();
        return error;
    };
    auto realtime = m_impl->state.realtime.start(wanted.realtime);
    if (!realtime)
        return fail(realtime.error());
    auto auth = m_impl->auth.start(wanted.auth, "sign-in");
    if (!auth)
        return fail(auth.error());
    auto api = m_impl->api.start(wanted.api, "API");
    if (!api)
        return fail(api.error());
    m_ports = Ports{api.value(), auth.value(), realtime.value(), 0};
    m_ports.media = m_impl->startMedia();
    return m_ports;
}

void FakeService::stop() {
    m_impl->stopMedia();
    m_impl->api.stop();
    m_impl->auth.stop();
    m_impl->state.realtime.stop();
}

std::string FakeService::apiUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_ports.api);
}

std::string FakeService::authUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_ports.auth);
}

std::string FakeService::realtimeUrl() const {
    return "ws://127.0.0.1:" + std::to_string(m_ports.realtime) + "/connection/websocket";
}

const MediaKeys& FakeService::mediaKeys() const {
    return m_impl->mediaKeys;
}

const std::string& FakeService::mediaProblem() const {
    return m_impl->mediaProblem;
}

pid_t FakeService::mediaServerPid() const {
    return m_impl->mediaServer.pid();
}

std::string FakeService::portsJson() const {
    return nlohmann::json{{"api", m_ports.api},
                          {"auth", m_ports.auth},
                          {"realtime", m_ports.realtime},
                          {"media", m_ports.media}}
        .dump();
}

Result<Unit> writeFileAtomically(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text << '\n';
        if (!out.flush())
            return Error{0, "write", "Can't write " + partial, {}};
    }
    std::error_code ec;
    std::filesystem::rename(partial, path, ec);
    if (ec)
        return Error{0, "write", "Can't move " + partial + " into place", ec.message()};
    return Unit{};
}

} // namespace sonvela::fakeservice
