/*
 * Writes the changed records through the tables and turns a failed write into an exception.
 */
#include "fakeservice/data_store.h"

#include <cstdio>

namespace sonvela::fakeservice {

void DataStore::keep() {
    auto kept = m_tables->keep(m_data);
    if (kept)
        return;
    std::fprintf(stderr, "fakeservice: a change was not kept and is undone: %s (%s)\n",
                 kept.error().message.c_str(), kept.error().details.c_str());
    // Leaves with() while its Undo is still armed, so m_data goes back to the kept copy.
    throw KeepFailed(kept.error().message);
}

} // namespace sonvela::fakeservice
