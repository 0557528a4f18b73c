#pragma once
// The room view's three lists: the people present, the chat lines and the mixer's rows.

#include "hangout/session/hangout_session.h"
#include "kit/list_source.h"
#include "text/hangout_text.h"

#include <vector>

namespace sonvela::ui {

class Avatars;

class RosterSource final : public kit::ListSource {
public:
    /// While nobody is listed yet, one row says so (`emptyText`), so the list never reads as empty.
    std::size_t count() const override { return showsEmptyRow() ? 1 : people.size(); }
    bool showsEmptyRow() const { return people.empty() && !emptyText.empty(); }
    std::string key(std::size_t row) const override;
    wxString text(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override;
    kit::ListImages* images() const override;
    int imageIndex(std::size_t row) const override;
    /// What the row says of the person.
    format::RosterEntry entry(std::size_t row) const;

    std::vector<hangout::HangoutPerson> people;
    std::string emptyText;
    bool spatial = false;
    Avatars* avatars = nullptr;
};

class HangoutChatSource final : public kit::ListSource {
public:
    std::size_t count() const override { return lines.size(); }
    std::string key(std::size_t row) const override { return row < lines.size() ? lines[row].id : ""; }
    wxString text(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override {
        return column == 0 ? text(row) : wxString();
    }

    std::vector<hangout::ChatLine> lines;
};

class MixerListSource final : public kit::ListSource {
public:
    std::size_t count() const override { return rows.size(); }
    std::string key(std::size_t row) const override;
    wxString text(std::size_t row) const override;
    wxString cellText(std::size_t row, std::size_t column) const override {
        return column == 0 ? text(row) : wxString();
    }

    std::vector<format::MixerEntry> rows;
};

} // namespace sonvela::ui
