#pragma once
// The sentences the user reads and hears about updates.

#include "update/update_records.h"

#include <string>
#include <string_view>

namespace sonvela::update {

std::string updateOutcomeText(const swapkeeper::UpdateOutcome& outcome);
std::string updateErrorText(const swapkeeper::Error& error);
std::string failureReasonText(std::string_view reason);

} // namespace sonvela::update
