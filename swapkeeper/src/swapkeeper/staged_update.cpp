#include "swapkeeper/staged_update.h"

#include "swapkeeper/install_description.h"

#include <string>

namespace swapkeeper {

namespace {
constexpr std::uint64_t kDescriptionLimit = 65536;
}

Result<Unit> checkUpdatable(FileSystem& fs, const Workspace& layout, std::string_view id,
                            std::string_view description, std::string_view helper, std::string_view appId) {
    for (const auto entry : {description, helper}) {
        if (entry.empty())
            continue;
        auto path = movePath(layout, Location::stage, id, entry);
        if (!path || !fs.exists(*path))
            return fail(ErrorKind::corruptPackage, "the update has no " + std::string(entry));
    }
    auto text = fs.read(*movePath(layout, Location::stage, id, description), kDescriptionLimit);
    if (!text)
        return std::move(text).error();
    auto described = readInstallDescription(*text);
    if (!described)
        return fail(ErrorKind::corruptPackage,
                    "the update's swapkeeper.json is unusable: " + described.error().message);
    if (described->app != appId)
        return fail(ErrorKind::corruptPackage, "the update's swapkeeper.json describes " + described->app +
                                                   ", not " + std::string(appId));
    return success();
}

} // namespace swapkeeper
