#pragma once

class wxNotebook;

namespace kit {

/// Gives every page of the notebook the notebook's size as soon as the notebook is resized. wxGTK
/// sizes a page only when GTK next places it, so a page laid out before then keeps the toolkit's
/// small default size, squeezes its controls below their minimum, and GTK warns as it places them.
void sizePagesWithNotebook(wxNotebook* notebook);

/// The width the notebook needs to show every tab at once, with no scroll arrows: wxGTK lets the
/// tabs scroll, and then asks only for room for one.
int widthForAllTabs(wxNotebook& notebook);

} // namespace kit
