#pragma once
// A fresh directory under the temporary folder for one test, removed with
// everything in it afterwards (by std::filesystem, not by the code under test).

#include <string>

namespace zerazovov::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Written and read through the C++ library, not the code under test.
    void write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::string m_path;
};

} // namespace zerazovov::testing
