// A 200 MB recording uploaded in 8 MiB parts to a storage endpoint on 127.0.0.1, through the
// uploader's own transfer thread, the shared HTTP layer and a loopback service that signs each
// part, answers an ETag and reports the audio processed at once. Throughput is bytes_per_second;
// peak_growth_mb is how far the process's peak resident size rose during one upload above what it
// held before, to set beside part_mb: a client that held the whole file would show about 200.
// Run by hand: it writes a sparse 200 MB file into the temporary folder (or the folder given
// in SONVELA_BENCH_DIR), which takes no room on disk.

#include "api/api_client.h"
#include "api/http/curl_transport.h"
#include "core/executor.h"
#include "support/loopback_http_server.h"
#include "support/ui_queue.h"
#include "upload/uploader.h"

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using nlohmann::json;
using namespace sonvela;

constexpr std::uint64_t kFileBytes = 200ull * 1000 * 1000;
constexpr std::int64_t kPartBytes = 8'388'608;

class NoTokens final : public api::TokenSource {
public:
    void withAccessToken(std::function<void(std::string)> done, std::chrono::seconds) override {
        done("tok");
    }
};

/// One "kB" figure of /proc/self/status ("VmRSS", "VmHWM"), in bytes; 0 when unreadable.
std::uint64_t statusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10) * 1024;
    return 0;
}

/// Resets the peak resident size to the current one (Linux 4.0 and later).
bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return bool(clear.flush());
}

std::filesystem::path benchFolder() {
    const char* dir = std::getenv("SONVELA_BENCH_DIR");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
}

void BM_UploadInPartsToLoopbackStorage(benchmark::State& state) {
    test::LoopbackHttpServer server;
    std::atomic<std::uint64_t> received{0};
    std::atomic<int> parts{0};
    std::string base;
    auto& s = server.server();
    s.Post("/uploads/audio/create", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(json{{"data",
                              {{"audioFileId", "af-bench"},
                               {"objectKey", "audio/af-bench"},
                               {"strategy", "multipart"},
                               {"partSize", kPartBytes},
                               {"uploadId", "up-bench"},
                               {"expiresAt", 4102444800}}},
                             {"success", true}}
                            .dump(),
                        "application/json");
    });
    s.Post("/uploads/audio/sign-part", [&base](const httplib::Request& req, httplib::Response& res) {
        const auto part = json::parse(req.body).at("partNumber").get<int>();
        res.set_content(json{{"data", {{"url", base + "/storage/audio/af-bench/" + std::to_string(part)}}},
                             {"success", true}}
                            .dump(),
                        "application/json");
    });
    // The storage counts the bytes as they stream in and keeps none, so what the process holds is
    // the client's.
    s.Put(R"(/storage/audio/af-bench/(\d+))",
          [&](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content) {
              content([&](const char*, std::size_t length) {
                  received += length;
                  return true;
              });
              ++parts;
              res.set_header("ETag", "\"etag-" + std::string(req.matches[1]) + "\"");
          });
    s.Post("/uploads/audio/complete", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"data":{"audioFileId":"af-bench","status":"processing"},"success":true})",
                        "application/json");
    });
    s.Get(R"(/audiofiles/([^/]+)/status)", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(
            json{{"data", {{"id", req.matches[1]}, {"status", "completed"}}}, {"success", true}}.dump(),
            "application/json");
    });
    server.start();
    base = server.url();

    const auto file = benchFolder() / "sonvela-upload-bench.opus";
    { std::ofstream(file, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(file, kFileBytes);

    test::UiQueue ui;
    Executor pool{ui.poster(), 2};
    NoTokens tokens;
    http::CurlTransport transport;
    api::ApiClient client(pool, tokens, transport, api::ApiClient::Config{base, "key", "bench"});
    upload::Uploader::Config config;
    config.allowLoopbackHttp = true;
    config.timing.firstPoll = std::chrono::milliseconds(1);
    upload::Uploader uploader(pool, client, transport, config);

    std::uint64_t peakGrowth = 0;
    for (auto _ : state) {
        received = 0;
        parts = 0;
        const bool peakKnown = resetPeak();
        const std::uint64_t before = statusBytes("VmRSS");
        std::optional<Result<std::string>> outcome;
        uploader.uploadFile(
            file, 600.0, CancelToken(), [](upload::Progress) {},
            [&](Result<std::string> r) { outcome = std::move(r); });
        if (!ui.runUntil([&] { return outcome.has_value(); }, std::chrono::minutes(5))) {
            state.SkipWithError("the upload did not end");
            break;
        }
        if (!outcome->ok()) {
            state.SkipWithError(outcome->error().message.c_str());
            break;
        }
        if (received != kFileBytes)
            state.SkipWithError("storage did not receive the whole file");
        const std::uint64_t peak = statusBytes("VmHWM");
        if (peakKnown && peak > before)
            peakGrowth = std::max(peakGrowth, peak - before);
    }
    uploader.stop();
    client.shutdown();
    server.stop();
    std::error_code ec;
    std::filesystem::remove(file, ec);

    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kFileBytes));
    state.counters["parts"] = double(parts.load());
    state.counters["part_mb"] = double(kPartBytes) / 1e6;
    state.counters["peak_growth_mb"] = double(peakGrowth) / 1e6;
}
BENCHMARK(BM_UploadInPartsToLoopbackStorage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
