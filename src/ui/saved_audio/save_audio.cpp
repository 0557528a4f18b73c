/*
 * Turns a request for an audio address into a saved file and speaks how it went. The API answers
 * with a signed address, the chooser picks a target, the target's folder is remembered, and
 * address and target go to the context's running saves. The download ends on its own thread, so
 * its outcome is posted back to the UI thread before the announcer speaks it.
 */
#include "ui/save_audio.h"

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "context/app_context.h"
#include "context/prefs.h"
#include "core/executor.h"
#include "kit/text_helpers.h"
#include "sdk/models/audio_file.h"
#include "text/link_text.h"
#include "text/voxlet_text.h"
#include "ui/saved_audio/audio_download.h"
#include "ui/saved_audio/save_file_choice.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <filesystem>
#include <system_error>

namespace sonvela::ui {

namespace {

const std::string kFailed = "Couldn't save the audio: ";

std::string failedText(const std::string& reason) {
    std::string text = kFailed;
    text.append(reason);
    return text;
}

// The stored folder is checked at every save because it may be gone since the last one. The
// error_code overload turns a failed check into the Downloads fallback instead of an exception.
std::string startFolder() {
    const std::string stored = app::Prefs::saveAudioFolder();
    std::error_code ec;
    if (!stored.empty() && std::filesystem::is_directory(std::filesystem::path(stored), ec))
        return stored;
    return wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Downloads).utf8_string();
}

// The overwrite prompt makes the dialog itself confirm replacing an existing file, so a returned
// path is already agreed to.
std::optional<std::filesystem::path> askWithDialog(wxWindow* parent, const SaveFileChoice& choice) {
    wxFileDialog dialog(parent, "Save audio", kit::fromUtf8(choice.folder), kit::fromUtf8(choice.fileName),
                        kit::fromUtf8(choice.wildcard), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return std::filesystem::path(dialog.GetPath().utf8_string());
}

} // namespace

// Hands out a reference to one static function, so assigning through it changes the chooser for
// every later save.
SaveFileChooser& saveFileChooser() {
    static SaveFileChooser chooser = askWithDialog;
    return chooser;
}

// The extension carries its dot: the title "Notes" with ".m4a" gives "Notes.m4a" and the filter
// "Audio (*.m4a)|*.m4a".
SaveFileChoice saveFileChoice(const std::string& title, const std::string& url, const std::string& folder) {
    const std::string extension = format::extensionFromUrl(url);
    SaveFileChoice choice;
    choice.folder = folder;
    choice.fileName = format::safeFileName(format::trim(title), "Sonvela audio") + extension;
    choice.wildcard = extension.empty() ? "All files (*.*)|*.*" : "Audio (*" + extension + ")|*" + extension;
    return choice;
}

void saveAudio(wxWindow* parent, app::AppContext& context, CancelToken token, const std::string& title,
               sdk::Request audioUrlRequest) {
    context.api->call<sdk::models::AudioUrlSuccessResponse>(
        std::move(audioUrlRequest), std::move(token),
        [parent, &context, title](Result<sdk::models::AudioUrlSuccessResponse> reply) {
            auto& announcer = *context.announcer;
            if (!reply.ok()) {
                announcer.speak(failedText(reply.error().message), a11y::kInterrupt);
                return;
            }
            const std::string url = reply.value().data.signedUrl;
            // The dialog can open only now, since the proposed extension comes from the address in
            // the reply.
            const auto target = saveFileChooser()(parent, saveFileChoice(title, url, startFolder()));
            if (!target)
                return;
            // Stored before the download starts, so the next proposal opens here even if this
            // download fails.
            app::Prefs::setSaveAudioFolder(target->parent_path().string());
            if (!context.audioSaves) {
                announcer.speak(failedText("Saving isn't available right now"), a11y::kInterrupt);
                return;
            }
            announcer.speak("Saving…", a11y::kQueue);
            const std::string name = target->filename().string();
            // The callback outlives this lambda and runs on the download's thread, so it captures
            // copies of these pointers and the name, no references to locals.
            Executor* executor = context.executor;
            a11y::Announcer* speaker = &announcer;
            context.audioSaves->start(url, *target, [executor, speaker, name](Result<Unit> outcome) {
                const std::string text = outcome ? "Saved " + name : failedText(outcome.error().message);
                const int mode = outcome ? a11y::kQueue : a11y::kInterrupt;
                // The announcer lives as long as the program; the saves are stopped before it goes.
                executor->postToUi([speaker, text, mode] { speaker->speak(text, mode); });
            });
        });
}

} // namespace sonvela::ui
