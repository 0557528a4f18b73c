#pragma once
// The rows of every list of the game screens: a key and one text each, read as column 0, with no
// pictures.

#include "kit/list_source.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sonvela::ui {

class TableRows : public kit::ListSource {
public:
    struct Row {
        std::string key;
        wxString text;
    };

    std::vector<Row> rows;

    std::size_t count() const override { return rows.size(); }
    std::string key(std::size_t row) const override {
        return row < rows.size() ? rows[row].key : std::string();
    }
    wxString text(std::size_t row) const override { return row < rows.size() ? rows[row].text : wxString(); }
    wxString cellText(std::size_t row, std::size_t column) const override {
        return column == 0 ? text(row) : wxString();
    }
};

/// How new rows differ from those shown: in count or keys (`whole`: the list is refreshed and
/// reselects by key), else only in the texts of `texts`, else not at all.
struct RowChange {
    bool whole = false;
    std::vector<std::size_t> texts;
    bool none() const { return !whole && texts.empty(); }
};

inline RowChange compareRows(const std::vector<TableRows::Row>& shown,
                             const std::vector<TableRows::Row>& next) {
    RowChange change;
    if (shown.size() != next.size()) {
        change.whole = true;
        return change;
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].key != next[i].key) {
            change.whole = true;
            change.texts.clear();
            return change;
        }
        if (shown[i].text != next[i].text)
            change.texts.push_back(i);
    }
    return change;
}

} // namespace sonvela::ui
