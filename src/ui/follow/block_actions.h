#pragma once
// Blocking and unblocking another member, each after a question. The outcome is spoken while the
// caller's token lives; the change always reaches every screen through AppContext::blockChanged
// (and, after a block, followChanged with "none"), also when the asking page has closed.

#include "core/cancel_token.h"
#include "kit/view_panel.h"

#include <functional>
#include <string>

class wxWindow;

namespace sonvela::app {
struct AppContext;
}

namespace sonvela::ui::blockActions {

/// Asks a yes/no question modally; true only for yes. The toolkit's box in the program.
using Ask = std::function<bool(wxWindow* parent, const kit::QuestionOptions& question)>;

/// The block question for `name`: "Block " + name + "?", warning style.
kit::QuestionOptions blockQuestion(const std::string& name);
/// The unblock question for `name`: "Unblock " + name + "?".
kit::QuestionOptions unblockQuestion(const std::string& name);

/// Asks, then on yes sends the block; a declined question sends and says nothing.
void block(wxWindow* parent, app::AppContext& context, CancelToken token, std::string profileId,
           std::string name, const Ask& ask = kit::askYesNo);
/// Asks, then on yes sends the unblock; `done` (may be empty) runs once after a successful unblock
/// while the token lives.
void unblock(wxWindow* parent, app::AppContext& context, CancelToken token, std::string profileId,
             std::string name, std::function<void()> done, const Ask& ask = kit::askYesNo);

} // namespace sonvela::ui::blockActions
