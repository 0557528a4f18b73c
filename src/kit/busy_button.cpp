#include "kit/busy_button.h"

#include "a11y/accessible_object.h"
#include "kit/questions.h"

#include <wx/button.h>

#include <algorithm>

namespace kit {

BusyButton::BusyButton(wxButton* button, wxString busyText, std::chrono::milliseconds after)
    : m_button(button), m_busyText(std::move(busyText)), m_after(after) {
    // Named as it reads, explicitly and before it can have the focus: the label's renames then tell
    // assistive technology nothing, and naming it later would itself be news of the focused button.
    if (m_button && !m_busyText.empty())
        sonvela::a11y::setAccessibleName(m_button.get(), m_button->GetLabelText().utf8_string());
}

BusyButton::~BusyButton() {
    m_wait.Stop();
}

void BusyButton::begin() {
    if (m_busy)
        return;
    m_busy = true;
    if (!m_button || m_busyText.empty())
        return;
    m_label = m_button->GetLabel();
    m_button->SetLabel(m_busyText);
    m_wait.StartOnce(static_cast<int>(std::max<long long>(1, m_after.count())));
}

void BusyButton::sayBusy() {
    if (m_busy)
        sayQueued(m_busyText);
}

void BusyButton::end() {
    m_wait.Stop();
    if (!std::exchange(m_busy, false) || !m_button || m_busyText.empty())
        return;
    m_button->SetLabel(m_label);
}

} // namespace kit
