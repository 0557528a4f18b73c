/*
 * Keeps a capped list of failed updates in a JSON file and turns such files back into a lookup
 * from version to detail. recordFailure reads the current file, appends one entry, trims the front
 * and hands the whole text to FileSystem::replace. readHistory skips whatever has the wrong shape,
 * so a damaged history yields fewer entries, not an error.
 */
#include "swapkeeper/history.h"

#include "swapkeeper/strict_json.h"

#include <nlohmann/json.hpp>

namespace swapkeeper {

using nlohmann::json;

void recordFailure(FileSystem& fs, const Journal& journal, const std::filesystem::path& historyPath,
                   const std::function<void(std::string_view)>& log) {
    json document = {{"failed", json::array()}};
    // A file that can't be read or parsed counts as an empty history, so the new entry is still
    // recorded.
    if (auto text = fs.read(historyPath, kHistoryMaxBytes)) {
        if (auto parsed = parseStrictJson(*text, 8); parsed && parsed->is_object()) {
            if (const auto it = parsed->find("failed"); it != parsed->end() && it->is_array())
                for (const auto& element : *it)
                    document["failed"].push_back(element);
        }
    }
    document["failed"].push_back({
        {"version", journal.to},
        {"reason", journal.outcome ? journal.outcome->reason : std::string()},
        {"detail", journal.outcome ? journal.outcome->detail : std::string()},
    });
    // New entries go to the back, so the oldest are at the front: 20 old ones plus this one make
    // 21, and one is erased.
    auto& failed = document["failed"];
    while (failed.size() > kHistoryMaxEntries)
        failed.erase(failed.begin());
    // Old entries are kept as they were; one that is not valid UTF-8 is written replaced.
    const auto text = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
    if (auto written = fs.replace(historyPath, text); !written && log)
        log("can't record the failed update: " + written.error().message);
}

std::map<std::string, std::string> readHistory(FileSystem& fs, const std::filesystem::path& installHistory,
                                               const std::filesystem::path& userHistory) {
    std::map<std::string, std::string> failures;
    for (const auto* path : {&installHistory, &userHistory}) {
        auto text = fs.read(*path, kHistoryMaxBytes);
        if (!text)
            continue;
        auto parsed = parseStrictJson(*text, 8);
        if (!parsed || !parsed->is_object())
            continue;
        const auto it = parsed->find("failed");
        if (it == parsed->end() || !it->is_array())
            continue;
        for (const auto& element : *it) {
            if (!element.is_object())
                continue;
            const auto version = element.find("version");
            if (version == element.end() || !version->is_string())
                continue;
            const auto detail = element.find("detail");
            // Plain assignment lets a later entry or file win; without a string detail the version
            // still counts as failed, with empty text.
            failures[version->get<std::string>()] =
                detail != element.end() && detail->is_string() ? detail->get<std::string>() : std::string();
        }
    }
    return failures;
}

} // namespace swapkeeper
