/*
 * Keeps a vector of comments and a set of their ids in step, and gates page requests with two
 * flags. Inserting an id into the set is both the duplicate test and the record, so a method that
 * adds or drops a comment must change both containers.
 */
#include "ui/comments/comment_store.h"

#include <algorithm>
#include <iterator>

namespace sonvela::ui {

using sdk::models::Comment;

const Comment* CommentStore::find(const std::string& publicId) const {
    if (!contains(publicId))
        return nullptr;
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&](const Comment& c) { return c.public_id == publicId; });
    return it == m_items.end() ? nullptr : &*it;
}

std::size_t CommentStore::mergePage(CommentPage page, std::vector<Comment> newestFirst) {
    std::reverse(newestFirst.begin(), newestFirst.end());
    if (page != CommentPage::Older) {
        m_items.clear();
        m_ids.clear();
        std::vector<Comment> kept;
        kept.reserve(newestFirst.size());
        for (auto& c : newestFirst)
            if (m_ids.insert(c.public_id).second)
                kept.push_back(std::move(c));
        m_items = std::move(kept);
        return m_items.size();
    }
    std::vector<Comment> block;
    block.reserve(newestFirst.size());
    for (auto& c : newestFirst)
        if (m_ids.insert(c.public_id).second)
            block.push_back(std::move(c));
    const std::size_t gained = block.size();
    // With 4 and 5 loaded, a page sent as 4, 3, 2 is turned to 2, 3, 4; 4 is known, so the list
    // becomes 2, 3, 4, 5 and the result is 2.
    m_items.insert(m_items.begin(), std::make_move_iterator(block.begin()),
                   std::make_move_iterator(block.end()));
    return gained;
}

std::vector<Comment> CommentStore::appendNew(std::vector<Comment> incoming) {
    std::vector<Comment> appended;
    for (auto& c : incoming) {
        if (!m_ids.insert(c.public_id).second)
            continue;
        // Copied here and moved below, because the list and the caller each get their own comment.
        m_items.push_back(c);
        appended.push_back(std::move(c));
    }
    return appended;
}

bool CommentStore::remove(const std::string& publicId) {
    if (m_ids.erase(publicId) == 0)
        return false;
    std::erase_if(m_items, [&](const Comment& c) { return c.public_id == publicId; });
    return true;
}

bool CommentStore::replace(const Comment& comment) {
    if (!contains(comment.public_id))
        return false;
    for (auto& c : m_items)
        if (c.public_id == comment.public_id)
            c = comment;
    return true;
}

bool PageLoads::begin(CommentPage page) {
    if (m_loading) {
        // Several reloads refused during one load become a single one; a refused Older or First is
        // dropped.
        if (page == CommentPage::Reload)
            m_reloadWanted = true;
        return false;
    }
    m_loading = true;
    return true;
}

std::optional<CommentPage> PageLoads::finish() {
    m_loading = false;
    if (!m_reloadWanted)
        return std::nullopt;
    m_reloadWanted = false;
    return CommentPage::Reload;
}

} // namespace sonvela::ui
