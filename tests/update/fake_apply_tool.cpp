// Stands in for the apply tool: writes its arguments and what it saw of SWAPKEEPER_RELAUNCH to the
// file named by FAKE_APPLY_RECORD, under a temporary name first so a reader never sees half of it.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const char* record = std::getenv("FAKE_APPLY_RECORD");
    if (!record)
        return 2;
    const std::string temporary = std::string(record) + ".tmp";
    {
        std::ofstream out(temporary);
        for (int i = 0; i < argc; ++i)
            out << "arg " << argv[i] << "\n";
        const char* relaunch = std::getenv("SWAPKEEPER_RELAUNCH");
        out << "relaunch " << (relaunch ? relaunch : "(unset)") << "\n";
    }
    return std::rename(temporary.c_str(), record) == 0 ? 0 : 3;
}
