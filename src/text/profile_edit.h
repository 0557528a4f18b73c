#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "sdk/models/profile.h"
#include "sdk/models/update_requests.h"

namespace sonvela::format {

/// The five text fields of the edit-profile dialog, empty where the profile has no value.
struct ProfileFields {
    std::string username;
    std::string fullName;
    std::string pronouns;
    std::string bio;
    std::string website;
    bool operator==(const ProfileFields&) const = default;
};

/// The first wrong field: its JSON key (also the dialog control's name) and the sentence to speak.
struct FieldError {
    std::string field;
    std::string message;
    bool operator==(const FieldError&) const = default;
};

/// The dialog's fields filled from a profile, untrimmed.
ProfileFields profileFieldsOf(const sdk::models::Profile& profile);
/// Checks the changed fields in dialog order; the first failure wins.
std::optional<FieldError> checkProfileEdit(const ProfileFields& before, const ProfileFields& after);
/// Only the changed, non-empty fields.
sdk::models::UpdateProfileRequest profileUpdate(const ProfileFields& before, const ProfileFields& after);
/// 3 to 20 ASCII letters, digits or underscores.
bool isValidUsername(const std::string& name);
/// The length in UTF-16 code units of a UTF-8 text.
std::size_t utf16Length(const std::string& text);
/// A scheme of RFC 3986 form before the first "://".
bool hasUrlScheme(const std::string& text);

} // namespace sonvela::format
