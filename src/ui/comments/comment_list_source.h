#pragma once
// The rows of a voxlet's comments: oldest at the top, keyed by public id, with texts made from the
// current time and the reaction types whenever a row is asked for.

#include "kit/list_source.h"
#include "ui/comments/comment_store.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sonvela::app {
struct AppContext;
}
namespace sonvela::platform {
class Clock;
}

namespace sonvela::ui {

class CommentListSource : public kit::ListSource {
public:
    /// The context gives the pictures and the reaction types; the clock dates the ages (the system
    /// clock when null). Both outlive the source.
    explicit CommentListSource(app::AppContext& context, const platform::Clock* clock = nullptr);

    std::size_t count() const override;
    std::string key(std::size_t row) const override;
    wxString text(std::size_t row) const override;
    wxString steadyText(std::size_t row) const override;
    /// Author, Comment, Posted, Reactions; empty past the fourth column.
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    /// The spoken text of one row, UTF-8.
    std::string rowText(std::size_t row) const;
    const sdk::models::Comment& at(std::size_t row) const { return comments.items()[row]; }

    /// Author 140, Comment 420, Posted 130, Reactions 80 (DIP).
    static std::vector<kit::ListColumn> columns();

    /// The loaded comments, changed only by the comments pane.
    CommentStore comments;

private:
    app::AppContext* m_context;
    const platform::Clock* m_clock;
};

} // namespace sonvela::ui
