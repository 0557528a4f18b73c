// Feeds arbitrary bytes to the readers of text that comes from outside: the served manifest,
// the strict JSON reader under several depths, the journal, the request file, the install
// description and package entry names. Any crash, sanitizer report or uncaught exception is a bug.
#include "swapkeeper/install_description.h"
#include "swapkeeper/journal.h"
#include "swapkeeper/manifest.h"
#include "swapkeeper/package_rules.h"
#include "swapkeeper/strict_json.h"
#include "swapkeeper/version.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const int depth : {0, 1, 4, 16}) {
        const auto parsed = swapkeeper::parseStrictJson(text, depth);
        if (parsed.ok())
            (void)parsed->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    if (const auto manifest = swapkeeper::parseManifest(text); manifest.ok()) {
        // A manifest that reads must write back and read again as the same record.
        const auto again = swapkeeper::parseManifest(swapkeeper::writeManifest(*manifest));
        if (!again.ok() || !(*again == *manifest))
            __builtin_trap();
        for (const auto& entry : manifest->packages)
            (void)swapkeeper::signedText(manifest->app, manifest->version, manifest->notes, entry);
    }
    if (const auto journal = swapkeeper::readJournal(text); journal.ok()) {
        // Texts inside may be any valid JSON strings; the writer must still round-trip them.
        const auto again = swapkeeper::readJournal(swapkeeper::writeJournal(*journal));
        if (!again.ok() || !(*again == *journal))
            __builtin_trap();
    }
    (void)swapkeeper::readRequest(text);
    (void)swapkeeper::readInstallDescription(text);
    (void)swapkeeper::checkEntryPath(text);
    (void)swapkeeper::parseVersion(text);
    return 0;
}
