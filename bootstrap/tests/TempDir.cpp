/*
 * Creates a uniquely named directory for a test, offers plain file access inside it, and deletes
 * the tree on destruction.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zerazovov::testing {

TempDir::TempDir()
{
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real path afterwards.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/zerazovov-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(*this / name, std::ios::binary);
    out << bytes;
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
    // symlink_status does not follow links, so a dangling link still exists here.
    return std::filesystem::exists(std::filesystem::symlink_status(*this / name));
}

} // namespace zerazovov::testing
