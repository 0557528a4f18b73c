#pragma once

#include "swapkeeper/crypto.h"
#include "swapkeeper/file_system.h"
#include "swapkeeper/updater_options.h"
#include "swapkeeper/version.h"
#include "swapkeeper/workspace.h"

#include <memory>
#include <optional>

namespace swapkeeper {

/// What a constructed updater holds for its operations.
struct UpdaterState {
    UpdaterOptions options;
    Workspace layout;
    std::vector<PublicKey> trustedKeys;
    std::optional<Version> runningVersion;
    std::optional<UpdateError> configError;
    std::filesystem::path executable;
    std::filesystem::path helper;
    std::vector<std::string> preserve;
    std::filesystem::path userWorkspace;
    std::shared_ptr<FileSystem> fs;
};

/// The library's main object. Construction never fails: the first configuration error is kept
/// and returned by the operations that need a sound configuration.
class Updater {
public:
    explicit Updater(UpdaterOptions options);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    /// The first configuration error, if any (kind invalid-argument).
    const std::optional<UpdateError>& configError() const;
    const UpdaterState& state() const;
    UpdaterState& state();

private:
    std::unique_ptr<UpdaterState> m_state;
};

} // namespace swapkeeper
