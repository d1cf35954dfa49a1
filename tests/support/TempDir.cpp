/*
 * Makes a uniquely named directory, gives tests plain file access inside it, and deletes the tree
 * on destruction. Every name is taken relative to the stored path.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir()
{
    std::string pattern = std::filesystem::temp_directory_path().string() + "/ferrule-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so the string holds the real path only after
    // this call.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Give back permissions a test took away, so the tree can go.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Runs before the iterator descends, so a locked directory is opened in time. Links are
        // left out because chmod follows them and would alter a target outside the tree.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(m_path.c_str(), 0755);
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes, unsigned mode) const
{
    std::string p = *this / name;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the bytes before the mode is set; chmod, unlike creation, ignores the umask.
    out.close();
    ::chmod(p.c_str(), mode);
}

std::string TempDir::read(const std::string& name) const
{
    std::ifstream in(*this / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempDir::exists(const std::string& name) const
{
    return std::filesystem::exists(std::filesystem::symlink_status(*this / name));
}

bool runningAsRoot()
{
    return geteuid() == 0;
}

} // namespace testsupport
