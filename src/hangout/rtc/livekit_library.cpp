/*
 * Loads two shared objects in a fixed order and fills a table with the addresses of four
 * functions. A file that isn't there, or a program path that can't be read, gives the missing
 * error; a failed load or lookup gives the unloadable one, with the details logged. Neither object
 * is closed, because the table's pointers lead into the library.
 */
#include "hangout/rtc/livekit_library.h"

#include <spdlog/spdlog.h>

#include <dlfcn.h>

#include <system_error>

namespace sonvela::rtc {
namespace {

// Reading dlerror also clears it, so this is called once, straight after the failure.
std::string lastLoaderError() {
    const char* text = dlerror();
    return text ? text : "no reason given";
}

// The first dlerror throws away older text, so a logged reason belongs to this lookup. The cast is
// unchecked: the member's type must match the library's function.
template <typename Function> bool find(void* library, const char* name, Function& out) {
    dlerror();
    void* symbol = dlsym(library, name);
    if (!symbol) {
        spdlog::warn("hangout: the LiveKit library lacks {}: {}", name, lastLoaderError());
        return false;
    }
    out = reinterpret_cast<Function>(symbol);
    return true;
}

} // namespace

Error liveKitMissing() {
    return Error{0, "livekit_missing",
                 "Hangouts have no sound in this copy of Sonvela: its LiveKit library isn't installed.", ""};
}

Error liveKitUnloadable() {
    return Error{0, "livekit_unloadable",
                 "Hangouts have no sound in this copy of Sonvela: its LiveKit library couldn't be loaded.",
                 ""};
}

std::filesystem::path liveKitLibraryIn(const std::filesystem::path& folder) {
    return folder / SONVELA_LIVEKIT_LIBRARY_NAME;
}

std::filesystem::path napiInertIn(const std::filesystem::path& folder) {
    return folder / SONVELA_NAPI_INERT_NAME;
}

Result<LiveKitFunctions> loadLiveKitLibrary(const std::filesystem::path& library,
                                            const std::filesystem::path& napiInert) {
    // With an error code the checks don't throw; a path that can't be examined counts as no file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(library, error) ||
        !std::filesystem::is_regular_file(napiInert, error)) {
        spdlog::warn("hangout: no LiveKit library at {} (or its companion {})", library.string(),
                     napiInert.string());
        return liveKitMissing();
    }
    // The Node-API names go into the global scope, where the library's own references find them;
    // the library itself stays local, so none of its names reach anyone else.
    if (!dlopen(napiInert.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        spdlog::warn("hangout: couldn't load {}: {}", napiInert.string(), lastLoaderError());
        return liveKitUnloadable();
    }
    // RTLD_NOW resolves the library's function references here, so an unresolved one fails the
    // load instead of a later call. This is why the companion has to be in first.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        spdlog::warn("hangout: couldn't load the LiveKit library: {}", lastLoaderError());
        return liveKitUnloadable();
    }
    LiveKitFunctions functions;
    // Stops at the first name not found, and the partly filled table is dropped. On success
    // takeFrames and capture stay null.
    if (!find(handle, "livekit_ffi_initialize", functions.initialize) ||
        !find(handle, "livekit_ffi_request", functions.request) ||
        !find(handle, "livekit_ffi_drop_handle", functions.dropHandle) ||
        !find(handle, "livekit_ffi_dispose", functions.dispose))
        return liveKitUnloadable();
    return functions;
}

Result<LiveKitFunctions> loadLiveKitLibraryBesideProgram() {
    std::error_code error;
    // The link names the running executable itself, whatever the working directory or the name it
    // was started by.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        spdlog::warn("hangout: couldn't tell where the program is: {}", error.message());
        return liveKitMissing();
    }
    const auto folder = program.parent_path();
    return loadLiveKitLibrary(liveKitLibraryIn(folder), napiInertIn(folder));
}

} // namespace sonvela::rtc
