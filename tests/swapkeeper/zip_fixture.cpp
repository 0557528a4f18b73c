/*
 * Collects entries in memory, writes them as a zip archive through libzip and returns the file's
 * bytes, which the static helpers can then damage. The damage is done by finding an entry's
 * central directory record, following its offset to the local header and patching the same field
 * in both. Nothing is recompressed, so the patched headers disagree with the data they describe.
 * The patched bytes exist only in the caller's string; the file on disk stays as built.
 */
#include "zip_fixture.h"

#include <zip.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace swapkeeper::test {
namespace {

// Copying with memcpy allows unaligned offsets. Zip fields are little-endian, so the value is
// right on a little-endian host.
std::uint32_t read32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
std::uint16_t read16(const std::string& s, std::size_t at) {
    std::uint16_t v = 0;
    std::memcpy(&v, s.data() + at, 2);
    return v;
}
void write32(std::string& s, std::size_t at, std::uint32_t v) {
    std::memcpy(s.data() + at, &v, 4);
}

// Calls fn(centralOffset, localOffset) for the entry with this name.
template <typename F> void forEntry(std::string& zip, const std::string& name, F fn) {
    // Steps byte by byte to the central directory signature. A central header has 46 fixed bytes
    // before the name, so the bound keeps the field reads inside the string.
    for (std::size_t at = 0; at + 46 <= zip.size(); ++at) {
        if (read32(zip, at) != 0x02014b50)
            continue;
        const auto length = read16(zip, at + 28);
        // The name length is at offset 28 and the local header's offset at 42. Only the first
        // matching entry is passed on.
        if (zip.compare(at + 46, length, name) == 0 && length == name.size()) {
            fn(at, static_cast<std::size_t>(read32(zip, at + 42)));
            return;
        }
    }
    // Throwing stops a test with a misspelt name from carrying on with an undamaged archive.
    throw std::runtime_error("no entry " + name);
}

} // namespace

void ZipFixture::file(std::string name, std::string data, Method method, std::uint32_t mode) {
    m_entries.push_back({std::move(name), std::move(data), method, mode, false});
}

void ZipFixture::folder(std::string name) {
    m_entries.push_back({std::move(name), {}, Method::stored, 040755, true});
}

void ZipFixture::symlink(std::string name, std::string target) {
    // A link is stored as a file whose data is the target path; the mode's type bits, 0120000, are
    // what mark it as a link.
    m_entries.push_back({std::move(name), std::move(target), Method::stored, 0120777, false});
}

std::string ZipFixture::build(const std::filesystem::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        throw std::runtime_error("zip_open failed");
    for (const auto& entry : m_entries) {
        zip_int64_t index = 0;
        if (entry.isFolder) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // The final 0 means libzip neither copies nor frees the buffer. The data is read in
            // zip_close, so m_entries must stay unchanged until then.
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
            if (index >= 0)
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                         entry.method == Method::stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        }
        if (index < 0)
            throw std::runtime_error("can't add " + entry.name + ": " + zip_strerror(archive));
        // Unix modes occupy the upper 16 bits of the external attributes, hence the shift.
        zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         entry.mode << 16);
    }
    // libzip writes the archive on close, so the file can't be read back before this succeeds.
    if (zip_close(archive) != 0)
        throw std::runtime_error("zip_close failed");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void ZipFixture::renameEntry(std::string& zip, const std::string& from, const std::string& to) {
    // A name of another length would shift the bytes after it and make the stored offsets wrong.
    if (from.size() != to.size())
        throw std::runtime_error("names must have one length");
    forEntry(zip, from, [&](std::size_t central, std::size_t local) {
        // The name follows the fixed part of each header: 46 bytes in the central one, 30 in the
        // local one.
        zip.replace(central + 46, from.size(), to);
        zip.replace(local + 30, from.size(), to);
    });
}

void ZipFixture::setDeclaredSize(std::string& zip, const std::string& name, std::uint32_t size) {
    forEntry(zip, name, [&](std::size_t central, std::size_t local) {
        // These are the uncompressed size fields; the compressed size is left alone, so the
        // entry's data can still be located.
        write32(zip, central + 24, size);
        write32(zip, local + 22, size);
    });
}

void ZipFixture::breakCrc(std::string& zip, const std::string& name) {
    forEntry(zip, name, [&](std::size_t central, std::size_t local) {
        // XOR with a nonzero value is sure to change the checksum, whatever it was. A second call
        // would restore it.
        write32(zip, central + 16, read32(zip, central + 16) ^ 0x5a5a5a5a);
        write32(zip, local + 14, read32(zip, local + 14) ^ 0x5a5a5a5a);
    });
}

} // namespace swapkeeper::test
