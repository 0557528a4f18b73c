#pragma once
// The serif face of drawn court cards. The table's design names "Georgia"; where it is not
// installed, the serif face that fontconfig holds closest to it stands in, so the court letter
// is a serif everywhere rather than whatever the toolkit falls back to.

#include <string>

namespace sonvela::ui {

/// "Georgia" when installed, else fontconfig's closest installed serif; looked up once.
const std::string& serifFace();

/// The family fontconfig would draw for the name, or empty when it finds none.
std::string fontconfigMatch(const std::string& family);

} // namespace sonvela::ui
