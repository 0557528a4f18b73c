/*
 * Checks an edited profile and turns it into the request that saves it. Both steps compare the
 * fields before and after the edit, so both need the same pair, and untouched fields are neither
 * checked nor sent. The check belongs first: profileUpdate silently leaves out emptied fields, and
 * it is checkProfileEdit that tells the member a value can't be removed.
 */
#include "text/profile_edit.h"

namespace sonvela::format {
namespace {

bool asciiAlpha(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool asciiAlnum(unsigned char c) {
    return asciiAlpha(c) || (c >= '0' && c <= '9');
}

FieldError error(const char* field, const char* message) {
    return FieldError{field, message};
}

} // namespace

std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (unsigned char b : text) {
        // Continuation bytes add nothing; the lead byte counts for the whole character. A lead
        // from 0xF0 up starts a four-byte sequence, which takes a surrogate pair in UTF-16: "é" (2
        // bytes) gives 1, U+1F600 (4 bytes) gives 2.
        if ((b & 0xC0) == 0x80)
            continue;
        units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool isValidUsername(const std::string& name) {
    const std::size_t length = utf16Length(name);
    if (length < 3 || length > 20)
        return false;
    // Bytes outside ASCII are refused here, so for an accepted name UTF-16 units, bytes and
    // characters agree.
    for (unsigned char c : name)
        if (!asciiAlnum(c) && c != '_')
            return false;
    return true;
}

bool hasUrlScheme(const std::string& text) {
    if (text.size() < 3)
        return false;
    const auto sep = text.find("://");
    if (sep == std::string::npos || sep == 0)
        return false;
    if (!asciiAlpha(static_cast<unsigned char>(text[0])))
        return false;
    // Only the part before the separator matters: "a+b" passes as a scheme, "see http" fails at
    // its blank.
    for (std::size_t i = 0; i < sep; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!asciiAlnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::optional<FieldError> checkProfileEdit(const ProfileFields& before, const ProfileFields& after) {
    // An unchanged username isn't tested, so one that breaks the rule doesn't block edits to other
    // fields. An emptied one has length 0 and fails here.
    if (after.username != before.username && !isValidUsername(after.username))
        return error("username", "A username needs 3 to 20 letters, numbers or underscores.");

    if (!before.fullName.empty() && after.fullName.empty())
        return error("full_name", "Your display name can't be removed yet, only changed.");
    if (after.fullName != before.fullName && !after.fullName.empty()) {
        const std::size_t length = utf16Length(after.fullName);
        if (length < 2 || length > 50)
            return error("full_name", "A display name needs 2 to 50 characters.");
    }

    if (!before.pronouns.empty() && after.pronouns.empty())
        return error("pronouns", "Your pronouns can't be removed yet, only changed.");
    if (after.pronouns != before.pronouns && utf16Length(after.pronouns) > 32)
        return error("pronouns", "Pronouns can be up to 32 characters.");

    if (!before.bio.empty() && after.bio.empty())
        return error("bio", "Your bio can't be removed yet, only changed.");
    if (after.bio != before.bio && utf16Length(after.bio) > 240)
        return error("bio", "A bio can be up to 240 characters.");

    if (!before.website.empty() && after.website.empty())
        return error("website", "Your website can't be removed yet, only changed.");
    // A website typed without a scheme passes; only a text that has one must start with the https
    // form.
    if (after.website != before.website && hasUrlScheme(after.website) &&
        !after.website.starts_with("https://"))
        return error("website", "A website needs to start with https://.");
    return std::nullopt;
}

sdk::models::UpdateProfileRequest profileUpdate(const ProfileFields& before, const ProfileFields& after) {
    sdk::models::UpdateProfileRequest update;
    auto set = [](std::optional<std::string>& field, const std::string& oldValue,
                  const std::string& newValue) {
        if (newValue != oldValue && !newValue.empty())
            field = newValue;
    };
    set(update.username, before.username, after.username);
    set(update.full_name, before.fullName, after.fullName);
    set(update.pronouns, before.pronouns, after.pronouns);
    set(update.bio, before.bio, after.bio);
    set(update.website, before.website, after.website);
    return update;
}

ProfileFields profileFieldsOf(const sdk::models::Profile& profile) {
    // The values are matched by position, so this order must follow the declaration of
    // ProfileFields; its members are all strings, and a swap would still compile.
    return ProfileFields{profile.username, profile.full_name.value_or(""), profile.pronouns.value_or(""),
                         profile.bio.value_or(""), profile.website.value_or("")};
}

} // namespace sonvela::format
