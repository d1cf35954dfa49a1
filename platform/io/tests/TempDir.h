#pragma once
// A fresh directory under the temporary folder for one test, removed with
// everything in it afterwards (by std::filesystem, not by the code under test).

#include <string>

namespace platform::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Helpers that write and read files directly through the C library.
    void write(const std::string& name, const std::string& bytes, unsigned mode = 0644) const;
    std::string read(const std::string& name) const;

private:
    std::string m_path;
};

bool runningAsRoot();

} // namespace platform::testing
