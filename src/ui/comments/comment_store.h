#pragma once
// The loaded comments of one voxlet in time order, oldest first, with an index of their ids so that
// merging a page or a live comment never rescans the list. The server sends every page newest
// first; the store keeps them reversed.

#include "sdk/models/comment.h"

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace sonvela::ui {

/// Which page a load asks for, and how its answer is merged.
enum class CommentPage {
    First,  ///< the newest page, replacing the list
    Older,  ///< the page behind the cursor, put above the loaded comments
    Reload, ///< the newest page again, replacing the list while the view keeps the selection
};

class CommentStore {
public:
    const std::vector<sdk::models::Comment>& items() const { return m_items; }
    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    bool contains(const std::string& publicId) const { return m_ids.contains(publicId); }
    const sdk::models::Comment* find(const std::string& publicId) const;

    /// Merges one page as the server sent it (newest first); returns how many comments were added.
    /// First and Reload replace the list; Older puts the page above it as one block, leaving out
    /// comments already loaded (a page boundary moves when comments arrive meanwhile).
    std::size_t mergePage(CommentPage page, std::vector<sdk::models::Comment> newestFirst);
    /// Appends, in the given order, the comments not yet loaded; returns those appended.
    std::vector<sdk::models::Comment> appendNew(std::vector<sdk::models::Comment> incoming);
    /// Removes the comment; false when it was not loaded.
    bool remove(const std::string& publicId);
    /// Replaces the loaded comment of the same id in place; false when it is not loaded.
    bool replace(const sdk::models::Comment& comment);

private:
    std::vector<sdk::models::Comment> m_items;
    std::unordered_set<std::string> m_ids;
};

/// Whether a page request may go out now, and what follows the one in flight. A reload asked for
/// while a page loads is kept and sent when that answer has come, so a deletion is never lost.
class PageLoads {
public:
    /// True when the request may be sent; false when one is in flight (a reload is then kept).
    bool begin(CommentPage page);
    /// The answer came: the reload to send now, when one was kept.
    std::optional<CommentPage> finish();
    bool loading() const { return m_loading; }

private:
    bool m_loading = false;
    bool m_reloadWanted = false;
};

} // namespace sonvela::ui
