#include "core/named_thread.h"

#include <pthread.h>

namespace sonvela {

void setCurrentThreadName(const std::string& name) {
    // Linux refuses names over 15 bytes outright, so cut rather than lose the name.
    const std::string shown = name.substr(0, 15);
    pthread_setname_np(pthread_self(), shown.c_str());
}

} // namespace sonvela
