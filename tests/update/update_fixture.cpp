/*
 * Builds what an updater test needs around it: a temporary install, a user workspace, a local HTTP
 * server, a signing key and a file system that fails on request. The constructor writes the old
 * install, adds the routes and starts the server. Publishing then sets the package bytes, the
 * signed entry and the manifest text, which the routes read when a request arrives, so a test
 * publishes before it checks. makeUpdater ties an updater to that server, key and file system, and
 * its log lines collect in the fixture.
 */
#include "update_fixture.h"

#include "update/transport_http_client.h"
#include "update/update_operations.h"

#include "api/http/curl_transport.h"

#include "swapkeeper/crypto.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

namespace sonvela::test {

namespace sk = swapkeeper;

struct TestSigner::Impl {
    EVP_PKEY* key = nullptr;
};

// Makes a new random key for each signer, so a signature from one fixture doesn't verify with the
// key of another.
TestSigner::TestSigner() : m_impl(std::make_unique<Impl>()) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (!ctx || EVP_PKEY_keygen_init(ctx) <= 0 || EVP_PKEY_keygen(ctx, &m_impl->key) <= 0)
        throw std::runtime_error("can't make an Ed25519 key");
    EVP_PKEY_CTX_free(ctx);
}

TestSigner::~TestSigner() {
    EVP_PKEY_free(m_impl->key);
}

std::string TestSigner::publicKeyBase64() const {
    sk::PublicKey key{};
    // OpenSSL reads this as the room in the buffer and writes back the number of bytes it stored;
    // a raw Ed25519 public key has 32.
    std::size_t length = key.size();
    EVP_PKEY_get_raw_public_key(m_impl->key, key.data(), &length);
    return sk::base64Encode(key);
}

sk::Signature TestSigner::sign(const std::string& message) const {
    sk::Signature signature{};
    std::size_t length = signature.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The digest argument has to be null, because Ed25519 does its own hashing. For the same
    // reason the message is signed in one call and not fed in pieces.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_impl->key);
    EVP_DigestSign(ctx, signature.data(), &length, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    EVP_MD_CTX_free(ctx);
    return signature;
}

// Builds the archive in memory. The map hands over its entries sorted by name, so their order in
// the archive doesn't depend on how the caller listed them.
std::string makeZip(const std::map<std::string, std::string>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Closing the archive gives up its reference to the target. This extra one keeps the finished
    // bytes readable afterwards and is released by the last zip_source_free.
    zip_source_keep(target);
    zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries) {
        // libzip frees this buffer itself, as the 1 passed below asks, so it must come from
        // malloc. The extra byte keeps the request above zero for an empty entry.
        auto* copy = static_cast<char*>(malloc(content.size() + 1));
        memcpy(copy, content.data(), content.size());
        zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    // The entries are read and compressed here, not when they are added, which is why their
    // buffers are handed to libzip and not freed in the loop.
    zip_close(archive);
    zip_source_open(target);
    zip_source_seek(target, 0, SEEK_END);
    const auto size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    zip_source_read(target, bytes.data(), bytes.size());
    zip_source_close(target);
    zip_source_free(target);
    return bytes;
}

// Pastes both values into the JSON unescaped, so they mustn't contain quotes or backslashes.
// Versions and base64 keys don't.
std::string installDescription(const std::string& version, const std::string& publicKey) {
    return R"({"swapkeeper_install":1,"app":"sonvela-desktop","version":")" + version +
           R"(","executable":"sonvela","platforms":["linux-x64"],"preserve":[],"publicKeys":[")" + publicKey +
           R"("]})";
}

// A missing folder gives an empty list. Directory order is unspecified, so the names are sorted to
// let tests compare them with a fixed list.
std::vector<std::string> entriesOf(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    if (std::filesystem::is_directory(folder))
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A file that can't be opened reads as empty text, so a test that cares about the difference has
// to check for existence separately.
std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Leaves executable and outcome unset; tests that need them fill them in.
sk::Journal attemptJournal(sk::JournalState state) {
    sk::Journal journal;
    journal.id = kAttemptId;
    journal.app = "sonvela-desktop";
    journal.from = "0.4.9";
    journal.to = "0.4.10";
    journal.state = state;
    return journal;
}

sk::Result<sk::Unit> FaultyFileSystem::checkWritable(const std::filesystem::path& folder) {
    // Paths are compared after normalising, so \"a/./b\" matches \"a/b\". Just the folder itself
    // matches, not what is inside it, and an empty adminOnly turns the check off.
    if (!adminOnly.empty() && folder.lexically_normal() == adminOnly.lexically_normal())
        return sk::fail(sk::ErrorKind::needsElevation,
                        folder.generic_string() + " can't be changed by this user: Permission denied (13)");
    return LocalFileSystem::checkWritable(folder);
}

sk::Result<sk::Unit> FaultyFileSystem::replace(const std::filesystem::path& path, std::string_view bytes) {
    // The fault is asked first and its error returned before the disk is touched, so the old file
    // stays as it was. An empty answer lets the real replacement run.
    if (replaceFault)
        if (auto fault = replaceFault(path))
            return *fault;
    return LocalFileSystem::replace(path, bytes);
}

sk::Result<sk::Unit> FaultyFileSystem::remove(const std::filesystem::path& path) {
    if (removeFault)
        if (auto fault = removeFault(path))
            return *fault;
    return LocalFileSystem::remove(path);
}

UpdateFixture::UpdateFixture() {
    install = temp.path() / "Sonvela";
    userWorkspace = temp.path() / "user-workspace";
    std::filesystem::create_directories(install);
    std::ofstream(install / "swapkeeper.json") << installDescription("0.4.10", signer.publicKeyBase64());
    std::ofstream(install / "sonvela") << "old program";
    std::ofstream(install / "swapkeeper-apply") << "old tool";

    server.server().Get("/update.json", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifestText, "application/json");
    });
    server.server().Get("/moved.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://updates.example.com/update.json");
    });
    server.server().Get("/package.zip", [this](const httplib::Request& req, httplib::Response& res) {
        ++packageRequests;
        // The server library answers a Range header itself (206 with the asked part).
        if (req.has_header("Range"))
            ++rangedRequests;
        // The content provider runs after this handler has returned, so it shares ownership of its
        // own copy. Publishing another package meanwhile doesn't change an answer under way.
        auto body = std::make_shared<std::string>(packageBytes);
        // Taking the value and setting it to zero makes the fault work once: the next request gets
        // the package whole, so a retry can succeed.
        const std::size_t cut = cutAfter.exchange(0);
        const std::size_t stall = stallAfter.exchange(0);
        const std::size_t limit = cut ? cut : stall;
        res.set_content_provider(
            body->size(), "application/zip",
            [this, body, cut, stall, limit](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // With stallAfter at 1000, the first calls send bytes 0 to 999, and the call at
                // offset 1000 waits here until the fixture is destroyed.
                if (stall && offset >= stall) {
                    // A server that stops sending without closing the connection.
                    while (!released)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    return false;
                }
                if (cut && offset >= cut)
                    return false; // the connection drops
                // Stops exactly at the limit: with a cut at 1000 and an offset of 400, at most 600
                // bytes go out. Offsets at or past the limit have returned above, so the
                // subtraction can't wrap.
                auto n = std::min(length, limit ? limit - offset : length);
                sink.write(body->data() + offset, n);
                return true;
            });
    });
    server.start();
}

UpdateFixture::~UpdateFixture() {
    // Must come before the stop, or a stalled answer would keep looping and the server's thread
    // couldn't finish.
    released = true;
    server.stop();
}

std::map<std::string, std::string> UpdateFixture::soundPackageFiles(const std::string& version) const {
    return {{"sonvela", "new program " + version},
            {"swapkeeper-apply", "new tool"},
            {"swapkeeper.json", installDescription(version, signer.publicKeyBase64())}};
}

void UpdateFixture::publishSound(const std::string& version) {
    publish(version, makeZip(soundPackageFiles(version)));
}

void UpdateFixture::publishLarge(std::size_t noiseBytes) {
    auto files = soundPackageFiles("0.5.0");
    // Random bytes hardly compress, so the archive stays about as large as asked. The fixed seed
    // gives the same bytes on each run.
    std::mt19937 random(7);
    std::string noise(noiseBytes, '\0');
    for (auto& byte : noise)
        byte = static_cast<char>(random());
    files["data.bin"] = noise;
    publish("0.5.0", makeZip(files));
}

// The name comes from the published package's hash, so publish first; publishing other bytes
// changes the path.
std::filesystem::path UpdateFixture::partFile(const sk::Updater& updater) const {
    return updater.state().layout.folder / "downloads" / (sk::hexEncode(entry.sha256) + ".part");
}

void UpdateFixture::leavePart(const sk::Updater& updater, const std::string& bytes) const {
    const auto part = partFile(updater);
    std::filesystem::create_directories(part.parent_path());
    std::ofstream(part, std::ios::binary) << bytes;
}

// Having no offer is turned into a notFound error, so callers get one result to test and the empty
// update is never dereferenced.
sk::Result<sk::DownloadedUpdate> UpdateFixture::checkAndDownload(sk::Updater& updater) {
    auto checked = update::check(updater, {});
    if (!checked)
        return std::move(checked).error();
    if (!checked->update)
        return sk::fail(sk::ErrorKind::notFound, "no update was offered");
    return update::download(updater, *checked->update, {}, {});
}

bool UpdateFixture::logged(const std::string& part) const {
    return std::any_of(logLines.begin(), logLines.end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

void UpdateFixture::publish(const std::string& version, std::string package) {
    packageBytes = std::move(package);
    // Size and hash are taken from the very bytes the server will send. The signature starts empty
    // because the signed text is made from this entry.
    entry = sk::PackageEntry{
        "linux-x64", server.url() + "/package.zip", packageBytes.size(), sk::sha256(packageBytes), {}};
    const std::string notes = "Faster start";
    entry.signature = signer.sign(sk::signedText("sonvela-desktop", version, notes, entry));
    // Written last, so that the entry it contains already carries its signature.
    manifestText = sk::writeManifest(sk::Manifest{"sonvela-desktop", version, notes, {entry}});
}

std::unique_ptr<sk::Updater>
UpdateFixture::makeUpdater(const std::string& currentVersion,
                           const std::function<void(sk::UpdaterOptions&)>& adjust) {
    sk::UpdaterOptions options;
    options.appId = "sonvela-desktop";
    options.currentVersion = currentVersion;
    options.manifestUrl = server.url() + "/update.json";
    options.publicKeys = {signer.publicKeyBase64()};
    update::TransportHttpClientOptions http{"test", true};
    http.lowSpeedTime = lowSpeedTime;
    options.http = update::makeTransportHttpClient(std::make_shared<http::CurlTransport>(), http);
    options.requireHttps = false;
    options.installFolder = install;
    options.executable = "sonvela";
    options.helper = "swapkeeper-apply";
    options.platforms = {"linux-x64"};
    options.userWorkspace = userWorkspace;
    // Writes into this fixture, so the updater mustn't outlive it.
    options.log = [this](std::string_view line) { logLines.emplace_back(line); };
    options.fileSystem = fileSystem;
    // Runs after the defaults, so a test can override any of them or add hooks.
    if (adjust)
        adjust(options);
    return std::make_unique<sk::Updater>(std::move(options));
}

} // namespace sonvela::test
