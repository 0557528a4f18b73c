/*
 * Builds a made-up install of version 1.0.0 together with a signed package and request for 2.0.0.
 * The constructor's order matters: the install comes first, then the packaged folder and its zip,
 * and the signature last, because size, hash and signature are taken from the finished package.
 * The snapshots kept on the way are what an install can be compared with afterwards. Whoever
 * changes the package or a signed field has to call sign again for the request to match.
 */
#include "elevated_fixture.h"

#include "swapkeeper/crypto.h"
#include "swapkeeper/manifest.h"
#include "zip_fixture.h"

#include <sys/stat.h>

namespace swapkeeper::test {
namespace fs = std::filesystem;

ElevatedFixture::ElevatedFixture(const std::string& newMode) {
    description.app = "fake";
    description.version = "1.0.0";
    description.publicKeys = {key.publicKey()};
    description.executable = "app";
    description.platforms = {"linux-x64"};
    description.preserve = {"settings.ini"};

    fillVersion(install(), "1.0", "exit");
    writeFile(install() / "settings.ini", "the user's settings");
    writeDescription();
    // Taken after the settings and the description are written, so both count as part of the old
    // version.
    oldVersion = snapshot(install());

    const auto packaged = root() / "packaged";
    fillVersion(packaged, "2.0", newMode);
    writeFile(packaged / "settings.ini", "default settings");
    auto next = description;
    next.version = "2.0.0";
    writeFile(packaged / "swapkeeper.json", writeInstallDescription(next));
    writeFile(packaged / "swapkeeper-apply", "the apply tool");
    newVersion = snapshot(packaged);
    // settings.ini is on the preserve list, so an updated install is expected to hold the user's
    // text and not the packaged default.
    newVersion["settings.ini"] = oldVersion["settings.ini"];
    package(packaged);

    request.id = kId;
    request.update.version = "2.0.0";
    request.update.notes = "the second version";
    request.update.platform = "linux-x64";
    request.update.url = "https://updates.example/fake-2.0.0.zip";
    request.package = packageFile();
    request.install = install();
    request.userWorkspace = user();
    request.executable = "app";
    request.relaunchArgs = {"--record", record().string(), "--confirm-marker", user().string()};
    request.exitMs = 1000;
    request.confirmMs = 3000;
    sign(key);
}

void ElevatedFixture::package(const fs::path& folder) {
    ZipFixture zip;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const auto name = fs::relative(it->path(), folder).generic_string();
        // lstat describes the entry itself rather than a link's target. Its mode goes into the zip
        // along with the content, so executable bits are carried over.
        struct stat info {};
        ::lstat(it->path().c_str(), &info);
        if (S_ISDIR(info.st_mode))
            zip.folder(name + "/");
        else
            zip.file(name, fileText(it->path()), ZipFixture::Method::stored, info.st_mode);
    }
    fs::create_directories(packageFile().parent_path());
    zip.build(packageFile());
}

void ElevatedFixture::sign(const TestKeyPair& signer) {
    const auto bytes = fileText(packageFile());
    // Size and hash must be set before the entry copies them. A signer other than the fixture's
    // own key gives a signature that the description's public key doesn't match.
    request.update.size = bytes.size();
    request.update.sha256 = sha256(bytes);
    const PackageEntry entry{
        request.update.platform, request.update.url, request.update.size, request.update.sha256, {}};
    request.update.signature =
        signer.sign(signedText(description.app, request.update.version, request.update.notes, entry));
}

void ElevatedFixture::writeDescription() {
    writeFile(install() / "swapkeeper.json", writeInstallDescription(description));
}

fs::path ElevatedFixture::writeRequestFile(const ElevationRequest& r) const {
    // Named after the id of the request passed in, so a changed copy with another id gets its own
    // file.
    const auto path = user() / "requests" / (r.id + ".json");
    writeFile(path, writeRequest(r));
    return path;
}

Journal ElevatedFixture::journal() const {
    return workspaceJournal(workspace());
}

bool ElevatedFixture::hasJournal() const {
    return fs::exists(workspace() / "journal.json");
}

std::vector<std::string> ElevatedFixture::records() const {
    return recordedClients(record());
}

void ElevatedFixture::killClients() const {
    killRecordedClients(record());
}

} // namespace swapkeeper::test
