#pragma once
// The ".part" file a download writes into, behind a small interface so that tests can make a
// write fail the way a full disk does.

#include "swapkeeper/result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

namespace sonvela::update {

/// An open ".part" file.
class DownloadFile {
public:
    virtual ~DownloadFile() = default;
    /// Writes every byte; a full disk is a disk-full error.
    virtual swapkeeper::Result<swapkeeper::Unit> write(std::span<const std::uint8_t> bytes) = 0;
    virtual void close() = 0;
};

/// Opens a ".part" file, emptied first: every transfer starts from the first byte.
using OpenDownloadFile =
    std::function<swapkeeper::Result<std::unique_ptr<DownloadFile>>(const std::filesystem::path& path)>;

/// The local file system's ".part" files (mode 0600, never through a link).
OpenDownloadFile localDownloadFiles();

} // namespace sonvela::update
