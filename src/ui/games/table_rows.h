#pragma once
// The rows of every list of the game screens: a key and one text each, read as column 0, with no
// pictures.

#include "kit/list_source.h"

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

} // namespace sonvela::ui
