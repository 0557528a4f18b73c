#pragma once
// Opening the kept store's folder at start: its lock, the records earlier runs left, an index of an
// earlier version turned into records, recordings a crash cut off made whole, and what can't be
// offered (damaged records, recordings without sound) set aside where the member can still find it.
// Nothing here deletes what a record names, and nothing is deleted while another run holds the lock.

#include "context/kept_record.h"
#include "context/kept_takes.h"

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sonvela::platform {
class FolderLock;
}

namespace sonvela::app {

struct KeptFolder {
    KeptOpening report;
    std::unique_ptr<platform::FolderLock> lock;
    std::set<std::string> names; ///< every name the folder holds
    /// Each record with the file name it is kept under, oldest first.
    std::vector<std::pair<std::string, KeptRecord>> records;
};

/// The lock a run holds on the folder of kept work: in the data folder, beside `kept/`.
std::filesystem::path keptLockPath(const std::filesystem::path& folder);

/// Opens `folder` for this run; reads the disk (at start, before any window).
KeptFolder openKeptFolder(const std::filesystem::path& folder);

} // namespace sonvela::app
