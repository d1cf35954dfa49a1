/*
 * Checks what ProcessInfo says about the running process and what the console log writes to
 * stderr. The log tests start a StderrCapture before logging, take the text with finish(), and
 * split it into lines to check the prefix and the message separately. The expected process name
 * means the test binary must be called test_io.
 */
#include "StderrCapture.h"
#include "tests/support/TempDir.h"

#include "platform/io/ConsoleLog.h"
#include "platform/io/ProcessInfo.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;
using platform::testing::StderrCapture;
using testsupport::TempDir;

TEST(ProcessInfo, KnowsItself)
{
    auto& info = ProcessInfo::processInfo();
    EXPECT_TRUE(info.processName()->isEqualToString("test_io"));
    EXPECT_EQ(info.processIdentifier(), getpid());
    // The value holds "=" itself, so the entry has to be split at its first "=" for the lookup
    // below to succeed.
    setenv("FERRULE_IO_TEST_VARIABLE", "value with = sign", 1);
    auto env = info.environment();
    ASSERT_TRUE(env->get<String>("FERRULE_IO_TEST_VARIABLE"));
    EXPECT_TRUE(env->get<String>("FERRULE_IO_TEST_VARIABLE")->isEqualToString("value with = sign"));
    unsetenv("FERRULE_IO_TEST_VARIABLE");
    EXPECT_FALSE(info.environment()->get<String>("FERRULE_IO_TEST_VARIABLE")) << "the environment as it is now";
    auto args = info.arguments();
    ASSERT_GE(args->count(), 1u);
    EXPECT_TRUE(cast<String>(args->objectAtIndex(0))->hasSuffix("test_io"));
    EXPECT_FALSE(info.hostName()->isEmpty());
}

namespace {

// A newline at the end of the text adds no entry, but an empty line within it does: "a\n\nb\n"
// gives three.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace

TEST(ConsoleLog, OneStampedLineAndTheMessageIsNeverAFormat)
{
    StderrCapture capture;
    consoleLogLine(*S("100% done %@ %s %n %d"));
    consoleLog("ERROR: Ruby subtask completed with error %d.", 3);
    consoleLog("Scanning directory %@...", S("/tmp/x"));
    consoleLogLine(*S("ends with a newline\n"));
    std::string text = capture.finish();
    auto got = lines(text);
    // Four calls, four lines: the newline ending the last message must not produce an empty fifth.
    // This is an ASSERT because the loop indexes expected[] by the same count.
    ASSERT_EQ(got.size(), 4u) << text;
    std::regex stamp(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} test_io\[(\d+)\] (.*)$)");
    std::string expected[] = { "100% done %@ %s %n %d", "ERROR: Ruby subtask completed with error 3.", "Scanning directory /tmp/x...",
        "ends with a newline" };
    for (size_t i = 0; i < got.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(got[i], m, stamp)) << got[i];
        EXPECT_EQ(m[1].str(), std::to_string(getpid()));
        EXPECT_EQ(m[2].str(), expected[i]);
    }
}

TEST(ConsoleLog, LinesFromManyThreadsStayWhole)
{
    StderrCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            // One letter per thread, so a mixed line shows which writers met in it.
            std::string body(2000, char('a' + t));
            for (int i = 0; i < 50; ++i)
                consoleLogLineUTF8(body);
        });
    for (auto& t : threads)
        t.join();
    // Read only after the joins, when 8 threads of 50 lines have written all 400.
    auto got = lines(capture.finish());
    ASSERT_EQ(got.size(), 400u);
    for (const auto& line : got) {
        // The body holds no "] ", so the first one found ends the prefix.
        std::string body = line.substr(line.find("] ") + 2);
        ASSERT_EQ(body.size(), 2000u);
        EXPECT_EQ(body.find_first_not_of(body[0]), std::string::npos) << "a line was torn";
    }
}
