#include "swapkeeper/package.h"

#include "swapkeeper/manifest.h"
#include "swapkeeper/package_rules.h"
#include "swapkeeper/text.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace swapkeeper {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHashChunk = 262144;
constexpr std::size_t kMaxNameBytes = 65536;
constexpr std::uint64_t kMaxLinkTarget = 1024;

UpdateError entryError(std::string_view name, std::string_view reason,
                       ErrorKind kind = ErrorKind::unsafePackage) {
    return fail(kind, "package entry \"" + std::string(name) + "\" " + std::string(reason));
}

// Hands libzip the package bytes through the caller's reader, so the bytes that were hashed
// are the bytes that get unpacked.
struct ZipSource {
    PackageReader* reader = nullptr;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    zip_error_t error{};
};

zip_int64_t zipSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& source = *static_cast<ZipSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source.offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const auto count =
            std::min<std::uint64_t>(length, source.size - std::min(source.offset, source.size));
        if (count == 0)
            return 0;
        if (!(*source.reader)(source.offset, std::span(static_cast<std::uint8_t*>(data), count))) {
            zip_error_set(&source.error, ZIP_ER_READ, EIO);
            return -1;
        }
        source.offset += count;
        return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = source.size;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SEEK: {
        const auto at =
            zip_source_seek_compute_offset(source.offset, source.size, data, length, &source.error);
        if (at < 0)
            return -1;
        source.offset = static_cast<std::uint64_t>(at);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(source.offset);
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
    default:
        zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

std::string joinLowered(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return asciiLower(out);
}

} // namespace

struct Package::Impl {
    PackageReader reader;
    PackageOptions options;
    ZipSource source;
    zip_t* archive = nullptr;
    std::vector<PackageItem> items;
    std::uint64_t totalBytes = 0;
    std::string bundleName;

    ~Impl() {
        if (archive)
            zip_discard(archive);
    }

    Result<Unit> checkEntries();
    Result<std::string> readLinkTarget(std::uint32_t index);
};

Package::Package() : m_impl(std::make_unique<Impl>()) {}
Package::~Package() = default;
const std::vector<PackageItem>& Package::items() const {
    return m_impl->items;
}
std::uint64_t Package::totalBytes() const {
    return m_impl->totalBytes;
}
const std::string& Package::bundleName() const {
    return m_impl->bundleName;
}

std::string PackageItem::path() const {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += '/';
        out += parts[i];
    }
    return out;
}

fs::path PackageItem::destination(const fs::path& stage) const {
    auto dest = stage;
    for (const auto& part : parts)
        dest /= fromUtf8(part);
    return dest;
}

Result<std::string> Package::Impl::readLinkTarget(std::uint32_t index) {
    ZipFile file(zip_fopen_index(archive, index, 0));
    if (!file)
        return fail(ErrorKind::corruptPackage,
                    std::string("can't read link target: ") + zip_strerror(archive));
    std::string target;
    std::array<char, 512> buffer{};
    for (;;) {
        const auto got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0)
            return fail(ErrorKind::corruptPackage,
                        std::string("can't read link target: ") + zip_file_strerror(file.get()));
        if (got == 0)
            return target;
        target.append(buffer.data(), static_cast<std::size_t>(got));
        if (target.size() > kMaxLinkTarget)
            return fail(ErrorKind::corruptPackage, "can't read link target: it is longer than 1024 bytes");
    }
}

Result<Unit> Package::Impl::checkEntries() {
    const auto count = zip_get_num_entries(archive, 0);
    if (count <= 0)
        return fail(ErrorKind::corruptPackage, "the package is empty");
    if (static_cast<std::uint64_t>(count) > options.maxEntries)
        return fail(ErrorKind::tooLarge, "the package has " + std::to_string(count) +
                                             " entries, more than the limit of " +
                                             std::to_string(options.maxEntries));
    std::map<std::string, ItemKind> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0)
            return fail(ErrorKind::corruptPackage,
                        "entry " + std::to_string(i) + " has a damaged header: " + zip_strerror(archive));
        const char* rawName = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
        std::string name = rawName ? rawName : "";
        if (name.size() > kMaxNameBytes)
            name.resize(kMaxNameBytes);
        auto entryPath = checkEntryPath(name);
        if (!entryPath)
            return std::move(entryPath).error();
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
            return entryError(name, "is encrypted");
        const auto method = (stat.valid & ZIP_STAT_COMP_METHOD) ? stat.comp_method : ZIP_CM_STORE;
        if (method != ZIP_CM_STORE && method != ZIP_CM_DEFLATE)
            return entryError(name, "uses compression method " + std::to_string(method) +
                                        " (only stored and deflate are allowed)");
        if (!zip_compression_method_supported(method, 0))
            return entryError(name, "uses zip features this reader doesn't support");
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &system, &attributes);
        const std::uint32_t mode = attributes >> 16;
        const std::uint32_t type = mode & 0xF000;
        const bool endsWithSlash = !name.empty() && (name.back() == '/' || name.back() == '\\');
        ItemKind kind = ItemKind::file;
        if (type == 0xA000)
            kind = ItemKind::link;
        else if (endsWithSlash || type == 0x4000)
            kind = ItemKind::folder;
        else if (type != 0 && type != 0x8000)
            return entryError(name, "is a device, pipe or socket");
        const std::uint64_t size = stat.size;
        const std::uint64_t compressed = stat.comp_size;
        PackageItem item;
        item.parts = std::move(entryPath->parts);
        item.folderName = entryPath->folderName;
        item.kind = kind;
        item.size = size;
        item.mode = mode;
        item.index = static_cast<std::uint32_t>(i);
        if (kind == ItemKind::folder && (size != 0 || compressed != 0))
            return entryError(name, "is a directory with data");
        if (kind == ItemKind::link) {
            if (!options.allowSymlinks)
                return entryError(name, "is a symbolic link");
            if (item.folderName)
                return entryError(name, "is a symbolic link named like a directory");
            if (size > kMaxLinkTarget)
                return entryError(name, "is a symbolic link with a target longer than 1024 bytes");
            auto target = readLinkTarget(item.index);
            if (!target)
                return std::move(target).error();
            item.linkTarget = std::move(target).value();
        }
        if (kind == ItemKind::file) {
            if (compressed == 0 && size != 0)
                return entryError(name, "declares data but stores none", ErrorKind::corruptPackage);
            if (size > options.maxExpandedBytes || totalBytes + size > options.maxExpandedBytes)
                return fail(ErrorKind::tooLarge, "the package expands to more than " +
                                                     std::to_string(options.maxExpandedBytes) + " bytes");
            totalBytes += size;
        }
        const auto key = asciiLower(item.path());
        if (!seen.emplace(key, kind).second)
            return entryError(name, "appears twice (ignoring case)");
        items.push_back(std::move(item));
    }
    for (const auto& item : items) {
        for (std::size_t n = 1; n < item.parts.size(); ++n) {
            const auto prefix = seen.find(joinLowered(item.parts, n));
            if (prefix != seen.end() && prefix->second == ItemKind::file)
                return entryError(item.path(), "lies inside a file");
        }
    }
    if (options.bundle) {
        std::set<std::string> tops;
        for (const auto& item : items)
            tops.insert(item.parts.front());
        if (tops.size() != 1)
            return fail(ErrorKind::unsafePackage,
                        "a bundle package must hold exactly one top-level folder, not " +
                            std::to_string(tops.size()) + " entries");
        bundleName = *tops.begin();
        const auto lowered = asciiLower(bundleName);
        if (lowered.size() <= 4 || !lowered.ends_with(".app"))
            return fail(ErrorKind::unsafePackage,
                        "a bundle package's top-level folder must be named Something.app, not \"" +
                            bundleName + "\"");
        if (const auto it = seen.find(lowered); it != seen.end() && it->second != ItemKind::folder)
            return fail(ErrorKind::unsafePackage, "the bundle \"" + bundleName + "\" is not a folder");
    }
    const bool anyLink = std::any_of(items.begin(), items.end(),
                                     [](const PackageItem& item) { return item.kind == ItemKind::link; });
    if (anyLink) {
        LinkPlacement placement;
        for (const auto& item : items) {
            if (item.kind == ItemKind::link)
                placement.addLink(item.path(), item.linkTarget);
            else
                placement.addPath(item.path());
        }
        return placement.check();
    }
    return success();
}

Result<Unit> verifyPackageSignature(std::string_view appId, const AvailableUpdate& update,
                                    std::span<const PublicKey> keys) {
    Manifest manifest{std::string(appId), update.version, update.notes, {}};
    const PackageEntry entry{update.platform, update.url, update.size, update.sha256, update.signature};
    if (!manifest.verifyWithAnyKey(entry, keys))
        return fail(ErrorKind::badSignature, "the update's signature doesn't verify with any trusted key");
    return success();
}

namespace {
// Reads the whole file once, checking the signed size and SHA-256; each block also goes to `copy`
// when one is given.
Result<Unit> hashPackage(File& file, const AvailableUpdate& update,
                         const std::function<void(const Progress&)>& progress, std::stop_token stop,
                         File* copy) {
    auto size = file.size();
    if (!size)
        return std::move(size).error();
    if (*size != update.size)
        return fail(ErrorKind::sizeMismatch, "the package is " + std::to_string(*size) +
                                                 " bytes, not the signed " + std::to_string(update.size));
    Sha256Hasher hasher;
    std::vector<std::uint8_t> buffer(kHashChunk);
    std::uint64_t done = 0;
    while (done < *size) {
        if (stop.stop_requested())
            return fail(ErrorKind::cancelled, "cancelled");
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(kHashChunk, *size - done));
        const auto span = std::span(buffer.data(), piece);
        if (auto read = file.readExact(done, span); !read)
            return std::move(read).error();
        hasher.update(std::span<const std::uint8_t>(span));
        if (copy)
            if (auto written = copy->write(std::span<const std::uint8_t>(span)); !written)
                return written;
        done += piece;
        if (progress)
            progress(Progress{1, done, *size});
    }
    if (hasher.finish() != update.sha256)
        return fail(ErrorKind::hashMismatch, "the package's SHA-256 doesn't match the signed one");
    return success();
}
} // namespace

Result<File> verifyPackageFile(const fs::path& path, const AvailableUpdate& update,
                               const std::function<void(const Progress&)>& progress, std::stop_token stop) {
    auto file = File::open(path, File::Mode::readDenyWrite);
    if (!file)
        return std::move(file).error();
    if (auto hashed = hashPackage(*file, update, progress, stop, nullptr); !hashed)
        return std::move(hashed).error();
    return std::move(file).value();
}

Result<File> copyVerifiedPackage(const fs::path& path, const AvailableUpdate& update,
                                 const std::function<void(const Progress&)>& progress, std::stop_token stop) {
    auto file = File::open(path, File::Mode::readDenyWrite);
    if (!file)
        return std::move(file).error();
    auto copy = File::createUnnamed(path.parent_path(), path);
    if (!copy)
        return std::move(copy).error();
    if (auto hashed = hashPackage(*file, update, progress, stop, &copy.value()); !hashed)
        return std::move(hashed).error();
    return std::move(copy).value();
}

PackageReader fileReader(File& file) {
    return [&file](std::uint64_t offset, std::span<std::uint8_t> buffer) {
        return static_cast<bool>(file.readExact(offset, buffer));
    };
}

Result<std::unique_ptr<Package>> openPackage(PackageReader reader, std::uint64_t archiveSize,
                                             PackageOptions options) {
    std::unique_ptr<Package> package(new Package());
    auto& impl = *package->m_impl;
    impl.reader = std::move(reader);
    impl.options = options;
    impl.source.reader = &impl.reader;
    impl.source.size = archiveSize;
    zip_error_init(&impl.source.error);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(zipSourceCallback, &impl.source, &error);
    if (!source) {
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(ErrorKind::corruptPackage, "not a readable zip archive: " + text);
    }
    impl.archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!impl.archive) {
        zip_source_free(source);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(ErrorKind::corruptPackage, "not a readable zip archive: " + text);
    }
    zip_error_fini(&error);
    if (auto checked = impl.checkEntries(); !checked)
        return std::move(checked).error();
    return package;
}

Result<Unit> extractPackage(Package& package, const fs::path& stage,
                            const std::function<void(std::uint64_t, std::uint64_t)>& progress,
                            std::stop_token stop) {
    auto& impl = *package.m_impl;
    for (const auto& item : impl.items)
        if (item.kind == ItemKind::link)
            return entryError(item.path(), "is a symbolic link, which can't be created on Windows");
    std::uint64_t running = 0;
    std::vector<std::uint8_t> buffer(65536);
    for (const auto& item : impl.items) {
        const auto dest = item.destination(stage);
        if (item.kind == ItemKind::folder) {
            if (auto made = createFolders(dest); !made)
                return made;
            continue;
        }
        if (stop.stop_requested())
            return fail(ErrorKind::cancelled, "cancelled");
        if (auto made = createFolders(dest.parent_path()); !made)
            return made;
        const unsigned permissions = (item.mode & 0111) != 0 ? 0755 : 0644;
        auto file = File::open(dest, File::Mode::createNew, permissions);
        if (!file) {
            if (file.error().kind == ErrorKind::io)
                return entryError(item.path(), "collides with another entry: " + file.error().message);
            return std::move(file).error();
        }
        ZipFile entry(zip_fopen_index(impl.archive, item.index, 0));
        if (!entry)
            return entryError(item.path(), std::string("is damaged: ") + zip_strerror(impl.archive),
                              ErrorKind::corruptPackage);
        std::uint64_t written = 0;
        for (;;) {
            const auto got = zip_fread(entry.get(), buffer.data(), buffer.size());
            if (got < 0)
                return entryError(item.path(), std::string("is damaged: ") + zip_file_strerror(entry.get()),
                                  ErrorKind::corruptPackage);
            if (got == 0)
                break;
            const auto n = static_cast<std::uint64_t>(got);
            if (stop.stop_requested())
                return fail(ErrorKind::cancelled, "cancelled");
            if (written + n > item.size || running + n > impl.options.maxExpandedBytes)
                return fail(ErrorKind::tooLarge, "a package entry inflates past its declared size");
            if (auto put =
                    file->write(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
                !put)
                return put;
            written += n;
            running += n;
            if (progress)
                progress(running, impl.totalBytes);
        }
        if (written != item.size)
            return entryError(item.path(), "is shorter than declared", ErrorKind::corruptPackage);
    }
    return success();
}

} // namespace swapkeeper
