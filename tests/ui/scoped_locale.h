#pragma once
// Runs a stretch of a screen test under another C locale, as the display-text tests do: under "C"
// a narrow conversion of UTF-8 text into a toolkit string gives an empty string, so labels built
// that way show blank.

#include <clocale>
#include <string>

namespace sonvela::test {

/// The locales a screen's labels are checked under: the plain one and a UTF-8 one.
inline constexpr const char* kLabelLocales[] = {"C", "de_DE.UTF-8"};

class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_previous = current ? current : "C";
        m_ok = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    /// False when the locale is not installed (the test then skips it).
    bool ok() const { return m_ok; }

private:
    std::string m_previous;
    bool m_ok = false;
};

} // namespace sonvela::test
