#pragma once
// The root views of the four tabs, made lazily through one table. A screen that exists adds its
// maker here; a tab without a maker is not shown in the window.

#include <array>
#include <functional>
#include <string>

class wxWindow;

namespace kit {
class ViewPanel;
}

namespace sonvela::app {

struct AppContext;

/// The tabs, in tab order; the values never change.
enum class Tab : int { Home = 0, Messages = 1, Hangouts = 2, Notifications = 3 };
inline constexpr int kTabCount = 4;

/// The page label of a tab: "Home", "Messages", "Hangouts", "Notifications".
const char* tabLabel(Tab tab);

/// Builds a tab's root view (not yet initialised) with the tab's stack as parent.
using TabRootMaker = std::function<kit::ViewPanel*(wxWindow* parent, AppContext& context)>;
using TabRoots = std::array<TabRootMaker, kTabCount>;

/// The makers of the screens that exist; an empty entry hides its tab.
TabRoots defaultTabRoots();

/// Joining from the hangouts list (id, title): the main window sets it to its switch question.
using HangoutJoinHook = std::function<void(const std::string& id, const std::string& title)>;
void setHangoutJoinHook(HangoutJoinHook hook);

} // namespace sonvela::app
