/*
 * Makes a uniquely named folder under the system's temporary directory and deletes it at
 * destruction.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <string>

namespace sonvela::test {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "sonvela-test-XXXXXX").string();
    // mkdtemp replaces the X's in templ itself, which then holds the real path.
    if (!::mkdtemp(templ.data())) throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
    m_path = templ;
}

TempDir::~TempDir() {
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

} // namespace sonvela::test
