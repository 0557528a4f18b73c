#pragma once
// The rows of every list of voxlets: the records its view loaded, keyed by public id, with texts
// made on demand from the current time and playback state, so nothing shown is ever stale.

#include "kit/list_source.h"
#include "sdk/models/voxlet.h"
#include "text/time_text.h"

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

/// The list source of feeds, profile voxlets, search results and playlists. UI thread only; the view
/// changes `items` and then refreshes its list.
class VoxletListSource : public kit::ListSource {
public:
    /// The context gives the playback marks, the pictures and the reaction types; it outlives the source.
    explicit VoxletListSource(app::AppContext& context);

    std::size_t count() const override;
    /// The row's public id.
    std::string key(std::size_t row) const override;
    wxString text(std::size_t row) const override;
    wxString steadyText(std::size_t row) const override;
    /// Author, Title, Length, Posted, Comments, Reactions; empty past the sixth column.
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;

    /// Adds each voxlet of the batch that is not listed yet, once, in batch order, at the end of
    /// `items` (whatever `reversed` says); listed ones keep their place and content.
    void append(const std::vector<sdk::models::Voxlet>& batch);
    /// The first listed voxlet with that id, or null; valid until `items` changes.
    sdk::models::Voxlet* find(const std::string& publicId);
    const sdk::models::Voxlet* find(const std::string& publicId) const;
    /// Replaces the listed copy in place; true when its row text changed. False, and nothing
    /// changes, when the voxlet is not listed.
    bool update(const sdk::models::Voxlet& fresh);
    /// The spoken one-line text of a voxlet, UTF-8, with the time and playback state of now.
    std::string rowLabel(const sdk::models::Voxlet& voxlet) const;
    /// The same with the ages of `now`.
    std::string rowLabelAt(const sdk::models::Voxlet& voxlet, format::TimePoint now) const;
    /// The item index shown at a row: the row itself, or counted from the end when reversed.
    std::size_t indexOf(std::size_t row) const;
    /// The voxlet shown at a row.
    const sdk::models::Voxlet& at(std::size_t row) const { return items[indexOf(row)]; }

    /// The six columns of a voxlet list with a header, widths in DIP.
    static std::vector<kit::ListColumn> columns();

    /// The listed voxlets in the service's order (newest first in the time-ordered feeds).
    std::vector<sdk::models::Voxlet> items;
    /// When set, row r shows items[count - 1 - r], so a newest-first list reads oldest first.
    bool reversed = false;
    app::AppContext* context;
    /// Where "now" comes from for ages; the system clock unless a test pins it.
    const platform::Clock* clock;
};

} // namespace sonvela::ui
