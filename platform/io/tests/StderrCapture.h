#pragma once
// Captures what the process writes to standard error while it lives.

#include "tests/support/TempDir.h"

#include <string>

namespace platform::testing {

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    // Restores standard error and answers what was written.
    std::string finish();

private:
    void restore();
    testsupport::TempDir m_dir;
    int m_saved = -1;
};

} // namespace platform::testing
