#pragma once
// A look at the report dialog just before it runs modally: GUI tests drive it from here.

#include <functional>

namespace kit {
class FormDialog;
}

namespace sonvela::ui {

using ReportDialogHook = std::function<void(kit::FormDialog& dialog)>;
/// Empty in the program.
ReportDialogHook& reportDialogHook();

} // namespace sonvela::ui
