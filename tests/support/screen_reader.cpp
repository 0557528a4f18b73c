/*
 * Runs outside commands against the test program and turns what they print into plain text or
 * AccessibleControl values. Both tree readings go through runReader, which collects a command's
 * output on a second thread while the calling thread keeps pumping events. The reader is told
 * which program to look at by its short invocation name. The readings do not check first whether a
 * bus or reader is there; a command that cannot start yields an empty result.
 */
#include "support/screen_reader.h"

#include "support/accessible_controls_script.h"
#include "support/test_paths.h"
#include "support/wx_test_app.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace sonvela::test {
namespace {

std::filesystem::path treeReader() {
    return sharedToolsDir() / "a11y-dump";
}

// Single quotes stop the shell from expanding anything inside. A quote within the text closes the
// string, adds an escaped quote and opens it again, so it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The program answers the reader's questions itself, so its events run while the reader reads.
std::string runReader(const std::string& command) {
    std::string output;
    std::atomic<bool> done{false};
    // Until join returns, output belongs to this thread; the caller looks only at done.
    std::thread reader([&] {
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, pipe))
                output += buffer;
            pclose(pipe);
        }
        // Set even when popen fails, so the pumping below ends at once instead of running to its
        // limit.
        done = true;
    });
    pumpUntil([&] { return done.load(); }, std::chrono::seconds(60));
    reader.join();
    return output;
}

// A missing key leaves an empty text or false. The two label keys are checked by type first, and
// labelBefore stays unset without a string, so no label and an empty label remain distinct.
AccessibleControl controlFrom(const nlohmann::json& line) {
    AccessibleControl control;
    control.window = line.value("window", "");
    control.role = line.value("role", "");
    control.name = line.value("name", "");
    control.description = line.value("description", "");
    control.value = line.value("value", "");
    if (const auto it = line.find("labelled_by"); it != line.end() && it->is_array())
        for (const auto& label : *it)
            if (label.is_string())
                control.labelledBy.push_back(label.get<std::string>());
    if (const auto it = line.find("label_before"); it != line.end() && it->is_string())
        control.labelBefore = it->get<std::string>();
    control.focusable = line.value("focusable", false);
    control.path = line.value("path", "");
    return control;
}

} // namespace

std::string whyTreeUnreadable() {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        return "no accessibility bus (run under with-a11y-bus from the shared test tools)";
    if (!std::filesystem::exists(treeReader()))
        return "no tree reader a11y-dump at " + treeReader().string() +
               " (the shared test tools: SONVELA_TOOLS, else shared/tools beside the checkout)";
    return {};
}

bool accessibleTreeReadable() {
    const auto why = whyTreeUnreadable();
    if (!why.empty()) {
        // However many tests ask, the reason is printed once per program.
        static std::once_flag told;
        std::call_once(told,
                       [&] { std::fprintf(stderr, "screen reader checks skipped: %s\n", why.c_str()); });
    }
    return why.empty();
}

std::string readAccessibleTree() {
    // The reader's error output is kept in the text here, while readAccessibleControls drops it
    // because it parses each line as JSON.
    return runReader("/usr/bin/python3 " + treeReader().string() + " " + program_invocation_short_name +
                     " 2>&1");
}

std::vector<AccessibleControl> readAccessibleControls(const std::string& window) {
    std::string command = std::string("/usr/bin/python3 -c ") + quoted(kAccessibleControlsScript) + " " +
                          quoted(program_invocation_short_name);
    if (!window.empty())
        command += " " + quoted(window);
    const std::string output = runReader(command + " 2>/dev/null");
    std::vector<AccessibleControl> controls;
    for (std::size_t start = 0; start < output.size();) {
        // A last line without a newline ends at the output's size. For the five characters of {},
        // a newline and [], the lines are 0 to 2 and 3 to 5, and start then becomes 6, which ends
        // the loop.
        const auto end = std::min(output.find('\n', start), output.size());
        // With exceptions off, a line that is not JSON gives a discarded value, which is no object
        // and is passed over.
        const auto line = nlohmann::json::parse(output.substr(start, end - start), nullptr, false);
        start = end + 1;
        if (line.is_object())
            controls.push_back(controlFrom(line));
    }
    return controls;
}

void saveScreenPicture(const std::string& name, const std::filesystem::path& folder) {
    if (!std::getenv("DISPLAY"))
        return;
    // Lets events already waiting run before the picture is taken.
    pumpPending();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string command = "import -window root '" + (folder / name).string() + "' >/dev/null 2>&1";
    (void)std::system(command.c_str());
}

} // namespace sonvela::test
