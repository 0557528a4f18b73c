// Feeds arbitrary bytes to the kept store's readers as files of its folder: a record of one piece of
// kept work, and the index an earlier version kept. Whatever a record reads back as is written and
// read again, and must come back the same: a record the store wrote is never refused at the next start.
#include "context/kept_record.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace {

using namespace sonvela::app;

const std::filesystem::path kFolder = "/kept";

void sameAgain(const KeptRecord& record) {
    const auto text = recordText(record);
    const auto again = readRecord(text, kFolder);
    if (!again.ok() || again.value().index() != record.index() || recordText(again.value()) != text)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto record = readRecord(text, kFolder); record.ok()) {
        // Nothing read may name a file outside the folder, or the store's own files.
        const auto named = [](const std::filesystem::path& file) {
            if (!file.empty() &&
                (file.parent_path() != kFolder || !plainRecordingName(file.filename().string())))
                __builtin_trap();
        };
        if (const auto* take = std::get_if<KeptTake>(&record.value()))
            named(take->file);
        if (const auto* voxlet = std::get_if<KeptVoxlet>(&record.value()))
            named(voxlet->take);
        sameAgain(record.value());
    }
    if (auto index = readLegacyIndex(text, kFolder); index.ok())
        for (const auto& record : index.value().records)
            sameAgain(record);
    return 0;
}
