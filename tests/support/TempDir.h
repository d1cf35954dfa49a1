#pragma once
// A fresh directory under the temporary folder for one test, removed with
// everything in it afterwards (by std::filesystem, not by the code under
// test), even where the test took permissions away.

#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Written and read through the C++ library, not the code under test.
    void write(const std::string& name, const std::string& bytes, unsigned mode = 0644) const;
    std::string read(const std::string& name) const;
    // Whether the entry is there, a dangling link included.
    bool exists(const std::string& name) const;

private:
    std::string m_path;
};

// Root passes every permission check, so tests of a denial are skipped.
bool runningAsRoot();

} // namespace testsupport
