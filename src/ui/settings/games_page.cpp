/*
 * Builds the game sound settings and plays a short sample after a change. The switch and the
 * volume are written through the game sound functions at once, and both then start the same
 * delayed preview. When the timer fires, the page's own GameSounds object plays the sample.
 */
#include "ui/settings/games_page.h"

#include "context/app_context.h"
#include "kit/text_helpers.h"
#include "kit/view_panel.h"
#include "ui/games/game_sounds.h"
#include "ui/settings/settings_dialog.h"

#include <wx/checkbox.h>
#include <wx/slider.h>

#include <cmath>

namespace sonvela::ui {

namespace {

// The seam comes first, then the hangout session, then empty ports, so the page gets a player even
// outside a hangout.
std::unique_ptr<GameSounds> makeGameSounds(app::AppContext& context) {
    const auto& maker = settingsSeams().gameSounds;
    if (maker)
        return maker(context);
    if (context.hangout)
        return std::make_unique<GameSounds>(*context.hangout);
    return std::make_unique<GameSounds>(GameSoundPorts{}); // no hangout session: its own player only
}

class GamesPage final : public kit::ViewPanel {
public:
    GamesPage(wxWindow* parent, app::AppContext& context)
        : kit::ViewPanel(parent), m_gameSounds(makeGameSounds(context)) {}
    ~GamesPage() override {
        // A pending preview is dropped, before the player it would use goes.
        m_previewTimer.reset();
    }

protected:
    void initUi() override {
        addCheckbox({.label = "&Game sounds",
                     .value = gameSoundsEnabled(),
                     .onToggle =
                         [this](bool on) {
                             setGameSoundsEnabled(on);
                             if (on)
                                 restartPreview();
                         }})
            ->SetName("sounds");
        // Percent on the slider, a fraction in the setting: 0.35 shows as 35, and moving to 60
        // stores 0.6.
        addSlider({.caption = "Game sound &volume",
                   .value = static_cast<int>(std::lround(gameSoundVolume() * 100.0f)),
                   .minimum = 0,
                   .maximum = 100,
                   .onChange =
                       [this](int value) {
                           setGameSoundVolume(static_cast<float>(value) / 100.0f);
                           restartPreview();
                       },
                   .valueText = kit::percentText})
            ->SetName("volume");
        m_previewTimer = makePageTimer(*this, [this] { playPreview(); });
    }

private:
    // The 250 ms wait keeps a slider drag from playing a sample at every step. Switching sounds
    // off starts no preview, though one already waiting still fires.
    void restartPreview() { m_previewTimer->start(std::chrono::milliseconds(250), true); }
    // The game sounds read the stored switch and volume as they play, so an off switch stays silent.
    void playPreview() { m_gameSounds->play({"tap-soft"}); }

    std::unique_ptr<GameSounds> m_gameSounds;
    std::unique_ptr<ViewTimer> m_previewTimer;
};

} // namespace

kit::ViewPanel* makeGamesPage(wxWindow* parent, app::AppContext& context) {
    return new GamesPage(parent, context);
}

} // namespace sonvela::ui
