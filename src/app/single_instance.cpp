#include "app/single_instance.h"

#include "platform/durable_files.h"
#include "platform/instance_channel.h"
#include "platform/private_files.h"

#include <spdlog/spdlog.h>

#include <wx/defs.h> // wx/snglinst.h tests a setting that wx/defs.h brings
#include <wx/snglinst.h>

namespace sonvela::app {

std::filesystem::path instanceFolder() {
    auto folder = platform::privateFolder("sonvela");
    return folder.ok() ? folder.value() : std::filesystem::path();
}

bool ensureSingleInstance() {
    const auto folder = instanceFolder();
    if (folder.empty())
        return true; // fail open: the check could not be made
    // Two starts at one moment take turns at the check: the checker writes its lock file in steps, and
    // a start that read it half-written would take the first for gone and run a second window.
    auto turn = platform::FolderLock::wait(folder / kInstanceCheckName);
    if (!turn)
        spdlog::warn("app: the instance check runs without its turn: {}", turn.error().details);
    // Kept for the whole run; the checker's lock file names this process.
    static wxSingleInstanceChecker checker;
    if (!checker.Create(kInstanceName, wxString::FromUTF8(folder.string())))
        return true;
    if (!checker.IsAnotherRunning())
        return true;
    platform::requestShow(folder / kShowRunningName);
    return false;
}

std::unique_ptr<platform::InstanceListener> listenForShowRequests(std::function<void()> onShow) {
    const auto folder = instanceFolder();
    if (folder.empty())
        return nullptr;
    return std::make_unique<platform::InstanceListener>(folder / kShowRunningName, std::move(onShow));
}

} // namespace sonvela::app
