#pragma once
// A look that reads what the service lists page by page, newest first, back to where the service
// stood as the send began (its app::SendMark), and finds the send on the way. Only a page that
// reaches the mark (or the end of the list) shows the send is not there; a read that fails is the
// look's failure, never "not found".

#include "core/result.h"
#include "ui/sending/checked_send.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace sonvela::ui {

/// How many pages a look reads back at most: past them the send's fate is not learned.
inline constexpr int kPagesBack = 20;

/// What one page of a look came to: the send, when it is on the page, and whether the page reached
/// the mark (it lists a record that is no newer), so that older pages can hold nothing newer.
template <typename Record> struct PageFinding {
    std::optional<Record> found;
    bool reachedMark = false;
};

/// Reads the page at `cursor` (the newest with none) and calls its argument with it.
template <typename Page>
using ReadPage =
    std::function<void(const std::optional<std::string>& cursor, std::function<void(Result<Page>)>)>;

/// The failure of a look that read kPagesBack pages without reaching the mark.
inline Error lookTooFarError() {
    return Error{0, "look_too_far", "Too much is new since it was sent to find it", {}};
}

namespace detail {

template <typename Reply, typename Page, typename Find>
void readBack(std::shared_ptr<const ReadPage<Page>> read, std::shared_ptr<const Find> find,
              std::optional<std::string> cursor, int pagesLeft, std::function<void(Found<Reply>)> found) {
    (*read)(cursor, [read, find, pagesLeft, found = std::move(found)](Result<Page> page) mutable {
        if (!page.ok())
            return found(page.error());
        auto& data = page.value().data;
        auto finding = (*find)(data.items);
        if (finding.found) {
            Reply made;
            made.data = std::move(*finding.found);
            made.success = true;
            return found(std::optional<Reply>(std::move(made)));
        }
        const bool more = data.has_more && data.next_cursor && !data.next_cursor->empty();
        if (finding.reachedMark || !more)
            return found(std::optional<Reply>());
        if (pagesLeft <= 1)
            return found(lookTooFarError());
        readBack<Reply, Page>(std::move(read), std::move(find), data.next_cursor, pagesLeft - 1,
                              std::move(found));
    });
}

} // namespace detail

/// A look that reads pages through `read` and asks `find` (items of a page -> PageFinding) of each;
/// `Reply` carries the record found as its `data`, as the send's own answer would have.
template <typename Reply, typename Page, typename Find>
Look<Reply> pagedLook(ReadPage<Page> read, Find find) {
    auto reader = std::make_shared<const ReadPage<Page>>(std::move(read));
    auto finder = std::make_shared<const Find>(std::move(find));
    return [reader, finder](std::function<void(Found<Reply>)> found) {
        detail::readBack<Reply, Page, Find>(reader, finder, std::nullopt, kPagesBack, std::move(found));
    };
}

} // namespace sonvela::ui
