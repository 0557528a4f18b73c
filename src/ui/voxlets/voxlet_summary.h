#pragma once
// The text of the voxlet page's summary box: one line per thing the member may want to hear, read
// line by line by a screen reader. No windows here.

#include "sdk/models/voxlet.h"
#include "text/time_text.h"

#include <cstddef>
#include <string>

namespace sonvela::ui {

/// A voxlet handed over with only its public id: nothing to show before the service answers.
bool knownOnlyById(const sdk::models::Voxlet& voxlet);
/// "Loading…" for a voxlet known only by id; else the title, By, In, Posted, flags, counts, closed
/// comments, listened and the description, each line only when it has something to say.
std::string summaryText(const sdk::models::Voxlet& voxlet, format::TimePoint now);

} // namespace sonvela::ui
