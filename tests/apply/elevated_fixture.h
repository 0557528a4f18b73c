#pragma once

#include "install_fixture.h"
#include "swapkeeper/install_description.h"
#include "swapkeeper/journal.h"
#include "test_keys.h"

#include <filesystem>
#include <string>
#include <vector>

namespace swapkeeper::test {

/// An install of the fake client (1.0.0) that only "administrators" may change, its description
/// swapkeeper.json, and a per-user workspace holding a signed package of 2.0.0 with the request
/// file that asks for it. The user's settings.ini is preserved across the update.
class ElevatedFixture {
public:
    static constexpr const char* kId = "00000000000000e1";

    /// newMode is the packaged client's behaviour: confirm, crash, exit or hang.
    explicit ElevatedFixture(const std::string& newMode = "confirm");

    std::filesystem::path root() const { return m_temp.path(); }
    std::filesystem::path install() const { return root() / "app"; }
    std::filesystem::path workspace() const { return install() / ".swapkeeper"; }
    std::filesystem::path user() const { return root() / "user"; }
    std::filesystem::path packageFile() const { return user() / "downloads" / "package.zip"; }
    std::filesystem::path record() const { return root() / "record.txt"; }

    /// Writes a package built from a folder and signs the request for it with the given key.
    void package(const std::filesystem::path& folder);
    void sign(const TestKeyPair& key);
    void writeDescription();
    /// Writes the request into the per-user workspace and gives its path.
    std::filesystem::path writeRequestFile(const ElevationRequest& request) const;

    Journal journal() const;
    bool hasJournal() const;
    std::vector<std::string> records() const;
    void killClients() const;

    TestKeyPair key;
    InstallDescription description;
    ElevationRequest request;
    Snapshot oldVersion;
    /// The install after a good update: the packaged version with the user's settings.ini.
    Snapshot newVersion;

private:
    sonvela::test::TempDir m_temp;
};

} // namespace swapkeeper::test
