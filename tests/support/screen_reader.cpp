#include "support/screen_reader.h"

#include "support/wx_test_app.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace sonvela::test {
namespace {

std::filesystem::path treeReader() {
    const char* tools = std::getenv("SONVELA_TOOLS");
    return std::filesystem::path(tools ? tools : "/work/shared/tools") / "a11y-dump";
}

} // namespace

bool accessibleTreeReadable() {
    return std::getenv("DBUS_SESSION_BUS_ADDRESS") && std::filesystem::exists(treeReader());
}

std::string readAccessibleTree() {
    std::string output;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        const std::string command =
            "/usr/bin/python3 " + treeReader().string() + " " + program_invocation_short_name + " 2>&1";
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, pipe))
                output += buffer;
            pclose(pipe);
        }
        done = true;
    });
    pumpUntil([&] { return done.load(); }, std::chrono::seconds(60));
    reader.join();
    return output;
}

void saveScreenPicture(const std::string& name, const std::filesystem::path& folder) {
    if (!std::getenv("DISPLAY"))
        return;
    pumpPending();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string command = "import -window root '" + (folder / name).string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
}

} // namespace sonvela::test
