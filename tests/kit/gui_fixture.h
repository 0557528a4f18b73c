#pragma once
// Shared pieces of the kit's Xvfb tests: a frame that really holds the keyboard focus, a source over
// many generated rows that records which rows were asked for, and key presses sent through X.

#include "kit/list_source.h"
#include "support/wx_test_app.h"

#include <wx/frame.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <set>
#include <string>

namespace kittest {

class CountingSource final : public kit::ListSource {
public:
    explicit CountingSource(std::size_t rows) : m_rows(rows) {}
    std::size_t count() const override { return m_rows; }
    std::string key(std::size_t row) const override { return "k" + std::to_string(row); }
    wxString text(std::size_t row) const override {
        asked.insert(row);
        return wxString::Format("Row %zu of %zu", row + 1, m_rows);
    }
    wxString cellText(std::size_t row, std::size_t column) const override {
        asked.insert(row);
        return wxString::Format("cell %zu/%zu", row, column);
    }
    void resize(std::size_t rows) { m_rows = rows; }

    mutable std::set<std::size_t> asked;

private:
    std::size_t m_rows;
};

/// A shown, raised frame; keyboard events reach whichever child has the focus.
inline wxFrame* showFrame(const wxString& title) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(0, 0), wxSize(480, 360));
    frame->Show();
    frame->Raise();
    sonvela::test::pumpUntil([frame] { return frame->IsShownOnScreen(); });
    sonvela::test::pumpPending();
    return frame;
}

/// Presses a key through the X server and waits until the program has handled it.
inline void press(int key, int modifiers = wxMOD_NONE) {
    wxUIActionSimulator sim;
    sim.Char(key, modifiers);
    sonvela::test::pumpPending();
}

} // namespace kittest
