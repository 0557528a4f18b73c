#pragma once
// What the save dialog of "Save audio…" proposes, and the seam that asks for the file.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class wxWindow;

namespace sonvela::ui {

struct SaveFileChoice {
    std::string folder;   ///< the stored folder when it exists, else Downloads
    std::string fileName; ///< the title made file-safe, with the address's extension
    std::string wildcard; ///< "Audio (*.m4a)|*.m4a", or all files without an extension
};

/// The proposal for a title and a download address, opening in `folder`.
SaveFileChoice saveFileChoice(const std::string& title, const std::string& url, const std::string& folder);

/// Asks for the file; empty when the member cancels. The save dialog unless a test replaces it.
using SaveFileChooser = std::function<std::optional<std::filesystem::path>(wxWindow*, const SaveFileChoice&)>;
SaveFileChooser& saveFileChooser();

} // namespace sonvela::ui
