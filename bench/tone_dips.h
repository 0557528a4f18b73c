#pragma once
// Dips of a steady tone: short drops of its level, however deep, not only silence. Fed the 1 kHz
// level of one 5 ms window after another. The tone's level is learnt from windows near it; once it
// has held for half a second running (so speech, never steady, is not taken for a tone), each run
// of windows 6 dB or more under it is one dip. bench/sdk_listener.mjs counts the SDK's frames by the
// same rule.

#include <algorithm>
#include <cmath>

namespace sonvela::bench {

class ToneDips {
public:
    static constexpr double kDipDb = 6.0;
    static constexpr double kNearDb = 3.0;
    static constexpr int kSteadyWindows = 100; // 0.5 s of 5 ms windows
    static constexpr double kAudibleDb = -40.0;

    /// One window's level; true when a dip begins with it.
    bool feed(double db) {
        if (!m_seeded) {
            if (db >= kAudibleDb) {
                m_seeded = true;
                m_level = db;
            }
            return false;
        }
        if (std::fabs(db - m_level) <= kNearDb) {
            m_level += (db - m_level) * 0.05;
            m_inDip = false;
            if (m_steadyRun < kSteadyWindows)
                ++m_steadyRun;
            else
                m_steady = true;
            return false;
        }
        if (!m_steady) {
            // Not a tone yet: learn again from here.
            m_steadyRun = 0;
            m_level = db;
            return false;
        }
        if (db > m_level) {
            m_inDip = false;
            return false;
        }
        if (db > m_level - kDipDb)
            return false;
        m_deepest = std::min(m_deepest, db);
        if (m_inDip)
            return false;
        m_inDip = true;
        ++m_count;
        return true;
    }

    bool steady() const { return m_steady; }
    int count() const { return m_count; }
    double level() const { return m_level; }
    double deepest() const { return m_deepest; }

private:
    bool m_seeded = false;
    bool m_steady = false;
    bool m_inDip = false;
    int m_steadyRun = 0;
    int m_count = 0;
    double m_level = 0;
    double m_deepest = 0;
};

} // namespace sonvela::bench
