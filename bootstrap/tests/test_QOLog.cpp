/*
 * Covers the log from its line format to its fallbacks when a sink cannot be used. The fixture
 * pins the clock, time zone and process name, which are shared by all logs in the process, so
 * whole lines can be compared byte for byte. Tests of the default log's first setup need a fresh
 * process each, so they start a small probe program with its own defaults file and read what it
 * wrote. Across the tests, output falls back from a file to standard output and then to the
 * console log on standard error.
 */
#include "tests/support/TempDir.h"

#include "bootstrap/ColorAdditions.h"
#include "bootstrap/QOLog.h"
#include "bootstrap/UserDefaultsAdditions.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using namespace QuoinObj;
using testsupport::TempDir;

namespace {

// This process's own defaults, empty, before the log class is first used.
const bool privateDefaults = [] {
    // This runs during static initialisation, before main starts any test. The process id in the
    // name keeps simultaneous runs apart.
    static std::string path = std::filesystem::temp_directory_path().string() + "/zerazovov-log-defaults-" + std::to_string(getpid()) + ".plist";
    setenv("FERRULE_DEFAULTS", path.c_str(), 1);
    return true;
}();

// 2008-03-15 14:25:03.123 in UTC, the zone the tests run in.
void fixedClock(struct timespec* now)
{
    // Years count from 1900 and months from 0, so 2 is March. timegm reads the fields as UTC
    // whatever the time zone is, and the 123456789 nanoseconds appear in a line as .123.
    struct tm t = {};
    t.tm_year = 2008 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 14;
    t.tm_min = 25;
    t.tm_sec = 3;
    now->tv_sec = timegm(&t);
    now->tv_nsec = 123456789;
}

// Holds the settings that belong to the log class and not to one log. They outlive a test, so they
// are set before and cleared after each one.
class QOLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the changed TZ for local time.
        tzset();
        QOLog::setClock(&fixedClock);
        QOLog::setProcessName(S("Ferrule"));
    }
    void TearDown() override
    {
        QOLog::setClock(nullptr);
        QOLog::setProcessName(nullptr);
        QOLog::setDefaultLog(nullptr);
    }
    // Members are destroyed after TearDown, so the default log has been let go of before its
    // folder goes.
    TempDir dir;
};

// Standard error into a file for the life of the object.
class StderrToFile {
public:
    // Works on the descriptor, not on the stream, so output written directly to descriptor 2 is
    // caught as well. The flush comes first so that earlier buffered text does not end up in the
    // file.
    explicit StderrToFile(const std::string& path)
        : m_path(path)
    {
        fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrToFile() { restore(); }
    // Puts the old standard error back and then returns what was captured. The saved descriptor is
    // marked -1, so the destructor can call this again after a test already has.
    std::string restore()
    {
        if (m_saved >= 0) {
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            m_saved = -1;
        }
        FILE* f = fopen(m_path.c_str(), "rb");
        std::string text;
        if (f) {
            char buf[4096];
            for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
                text.append(buf, n);
            fclose(f);
        }
        return text;
    }

private:
    std::string m_path;
    int m_saved = -1;
};

std::string probe() { return std::string(FERRULE_BINARY_DIR) + "/tests/zerazovov_log_probe"; }

struct ProbeRun {
    std::string out, err;
};

// Runs the probe with a defaults file holding the given keys.
ProbeRun runProbe(const TempDir& dir, std::initializer_list<std::pair<const char*, std::string>> defaults, const std::string& args = "",
    const std::string& redirectOut = "> out")
{
    // Values are placed in the XML unescaped, so callers must pass text without markup characters.
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (auto& [key, value] : defaults)
        plist += std::string("<key>") + key + "</key><string>" + value + "</string>\n";
    plist += "</dict>\n</plist>\n";
    dir.write("defaults.plist", plist);
    // The command changes into the temporary folder, which is where the relative names out and err
    // end up. The probe finds its settings through the environment variable, so the real user's
    // are not read.
    std::string command = "cd '" + dir.path() + "' && FERRULE_DEFAULTS='" + (dir / "defaults.plist") + "' '" + probe() + "' " + args + " " + redirectOut + " 2> err";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    // With standard output closed no out file is made, and the text is then empty unless an
    // earlier run in the same folder left one.
    return { dir.exists("out") ? dir.read("out") : "", dir.read("err") };
}

// The lines' messages with the banner checked and stripped.
std::vector<std::string> messages(const std::string& text, const std::string& name)
{
    // The groups are the process name, the level mark and the message. "2008-03-15 14:25:03.123:
    // Ferrule[W]: Disk Work is full" comes back as "W Disk Work is full".
    static const std::regex banner(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}: ([^\[]*)\[([DIWE!])\]: (.*)$)");
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
        std::string line = text.substr(at, nl - at);
        std::smatch m;
        if (!std::regex_match(line, m, banner) || m[1] != name) {
            // A line without a proper banner is kept under a label instead of being dropped, so it
            // shows up in the comparison.
            out.push_back("unexpected line: " + line);
            continue;
        }
        out.push_back(m[2].str() + " " + m[3].str());
    }
    // The position reaches the end only if the last character was a line feed.
    EXPECT_EQ(at, text.size()) << "every line ends with a line feed";
    return out;
}

using Lines = std::vector<std::string>;
const std::string probeName = "zerazovov_log_probe";

} // namespace

TEST_F(QOLogTest, TheExampleLineIsExactly55Bytes)
{
    auto log = QOLog::logWithPath_andThreshold(S(dir / "line.log"), QOLog::Debug);
    // The macros write to the default log, so it has to be installed before they are used.
    QOLog::setDefaultLog(log);
    WARN("Disk %@ is full", S("Work"));
    std::string bytes = dir.read("line.log");
    // The sum is 23 for the time, 2 for its separator, 7 for the name, 3 for the mark, 2 for the
    // next separator, 17 for the message and 1 for the line feed.
    EXPECT_EQ(bytes, "2008-03-15 14:25:03.123: Ferrule[W]: Disk Work is full\n");
    EXPECT_EQ(bytes.size(), 55u);
}

TEST_F(QOLogTest, MarksThresholdsAndTheDisabledState)
{
    auto log = QOLog::logWithPath_andThreshold(S(dir / "marks.log"), QOLog::Info);
    QOLog::setDefaultLog(log);
    DEBUG("dropped %d", 0);
    INFO("i");
    WARN("w");
    ERROR("e");
    LOG("always");
    log->debug("dropped too");
    // Only the start of a message gets a banner, so the text after the embedded line feed is
    // reported as an unexpected line.
    log->error("two\nlines");
    EXPECT_EQ(messages(dir.read("marks.log"), "Ferrule"), Lines({ "I i", "W w", "E e", "! always", "E two", "unexpected line: lines" }));

    // Values outside 0 to 4 are not moved to the nearest end: even -1 turns logging off instead of
    // letting everything through.
    for (int32_t outOfRange : { 7, -1, 5 }) {
        log->setThreshold(outOfRange);
        EXPECT_EQ(log->threshold(), 4) << outOfRange;
        EXPECT_TRUE(log->isDisabled());
    }
    log->setThreshold(2);
    EXPECT_FALSE(log->isDisabled());
    log->disable();
    ERROR("dropped when disabled");
    // LOG ignores the threshold, even on a disabled log.
    LOG("still written");
    // A raw write adds neither banner nor line feed, so the file ends exactly with this text.
    log->write(*S("raw text, no banner"));
    auto text = dir.read("marks.log");
    std::string tail = "Ferrule[!]: still written\nraw text, no banner";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos);

    auto plain = make<QOLog>();
    // A log made without arguments passes errors only and writes to standard output.
    EXPECT_EQ(plain->threshold(), 3);
    EXPECT_FALSE(plain->logPath());
    EXPECT_EQ(plain->_logFile()->fileDescriptor(), STDOUT_FILENO);
    EXPECT_EQ(plain->_thresholdString()->utf8(), "error");
}

TEST_F(QOLogTest, ThresholdNames)
{
    struct Case {
        const char* name;
        int32_t value;
    } cases[] = { { "debug", 0 }, { "info", 1 }, { "WARN", 2 }, { "Error", 3 }, { "none", 4 }, { "verbose", 0 }, { " warn", 0 }, { "", 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(QOLog::_thresholdFromString(S(c.name)), c.value) << c.name;
    EXPECT_EQ(QOLog::_thresholdFromString(nullptr), 0);
    EXPECT_EQ(QOLogDebugThreshold, "debug");
    EXPECT_EQ(QOLogDisableThreshold, "none");
}

TEST_F(QOLogTest, PathTags)
{
    auto log = QOLog::logWithPath_andThreshold(S(dir / "%N-%p-%D-%T.log"), QOLog::Debug);
    std::string expected = dir / ("Ferrule-" + std::to_string(getpid()) + "-2008-03-15-142503.log");
    EXPECT_EQ(log->logPath()->utf8(), expected);
    EXPECT_TRUE(std::filesystem::exists(expected));

    // The capture starts first because the failure is reported while the log is being made.
    StderrToFile err(dir / "stderr");
    // Only the first tag is replaced, giving a folder that does not exist. Opening fails, and the
    // log keeps the path it was asked for but writes to standard output.
    auto nested = QOLog::logWithPath_andThreshold(S(dir / "%N/%N.log"), QOLog::Debug);
    std::string reported = err.restore();
    EXPECT_EQ(nested->logPath()->utf8(), dir / "Ferrule/%N.log") << "only the first occurrence of a tag";
    EXPECT_FALSE(std::filesystem::exists(dir / "Ferrule")) << "parents are not created";
    EXPECT_NE(reported.find("ERROR! Could not create log file. Redirecting to stdout.\n"), std::string::npos) << reported;
    EXPECT_EQ(nested->_logFile()->fileDescriptor(), STDOUT_FILENO);
    EXPECT_FALSE(nested->shouldUseNSLog());
}

TEST_F(QOLogTest, FilesAreAppendedToAndCreatedWithTheStandardMode)
{
    dir.write("kept.log", "earlier\n");
    auto log = QOLog::logWithPath_andThreshold(S(dir / "kept.log"), QOLog::Debug);
    log->write(*S("later\n"));
    EXPECT_EQ(dir.read("kept.log"), "earlier\nlater\n");

    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // expected mode is 0644.
    mode_t mask = umask(0);
    umask(mask);
    auto fresh = QOLog::logWithPath_andThreshold(S(dir / "fresh.log"), QOLog::Debug);
    struct stat st;
    ASSERT_EQ(stat((dir / "fresh.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST_F(QOLogTest, ReplacingTheSink)
{
    auto log = QOLog::logWithPath_andThreshold(S(dir / "%D.log"), QOLog::Debug);
    auto first = log->_logFile();
    // The number is saved for the check after the switch. A new descriptor takes the lowest free
    // number, so the old one tests as closed only if the new file was opened while it was still in
    // use.
    int firstFd = first->fileDescriptor();
    log->setLogPath(S(dir / "%D.log"));
    EXPECT_EQ(log->_logFile(), first) << "the same path keeps the open file";

    // Another day: the new file is opened and the old one closed.
    QOLog::setClock([](struct timespec* now) { fixedClock(now), now->tv_sec += 86400; });
    // The same pattern now expands to the next day, since 86400 seconds were added. The expanded
    // path decides whether the file is kept, not the pattern.
    log->setLogPath(S(dir / "%D.log"));
    EXPECT_EQ(log->logPath()->utf8(), dir / "2008-03-16.log");
    EXPECT_NE(log->_logFile(), first);
    EXPECT_EQ(fcntl(firstFd, F_GETFD), -1) << "the replaced file is closed";

    // Standard output is let go of, never closed.
    auto onStdout = make<QOLog>();
    // Going from no path to a file, to null and to a file again gives the log repeated chances to
    // close descriptor 1, which the whole process shares.
    onStdout->setLogPath(S(dir / "own.log"));
    onStdout->setLogPath(nullptr);
    onStdout->setLogPath(S(dir / "own.log"));
    EXPECT_NE(fcntl(STDOUT_FILENO, F_GETFD), -1);
    // Writing zero bytes tests the descriptor without printing anything.
    EXPECT_GE(::write(STDOUT_FILENO, "", 0), 0);
}

TEST_F(QOLogTest, AFailedWriteSendsEveryLaterLineToTheConsole)
{
    // This device opens normally but refuses every write for lack of space, so the failure comes
    // with the first line and not when the log is made.
    auto log = QOLog::logWithPath_andThreshold(S("/dev/full"), QOLog::Debug);
    ASSERT_FALSE(log->shouldUseNSLog());
    StderrToFile err(dir / "stderr");
    log->error("first %d%%", 100);
    log->write(*S("second 100%d %@\n"));
    std::string console = err.restore();
    EXPECT_TRUE(log->shouldUseNSLog());
    // The failed line itself is repeated on the console, so it is not lost. The bracket ends the
    // console's own prefix, and the log's banner follows it.
    EXPECT_NE(console.find("] 2008-03-15 14:25:03.123: Ferrule[E]: first 100%\n"), std::string::npos) << console;
    EXPECT_NE(console.find("] second 100%d %@\n"), std::string::npos) << "never read as a format: " << console;

    log->setLogPath(S(dir / "back.log"));
    EXPECT_FALSE(log->shouldUseNSLog()) << "a new path opens a sink again";
}

TEST_F(QOLogTest, UserDefaultsSettings)
{
    UserDefaults defaults(dir / "defaults.plist");
    EXPECT_FALSE(logfilePath(defaults));
    EXPECT_FALSE(logThreshold(defaults));
    EXPECT_FALSE(prefersTexturedWindows(defaults));
    EXPECT_FALSE(colorForKey(defaults, "Tint"));

    setLogfilePath(defaults, S("/tmp/%N.log"));
    setLogThreshold(defaults, S("warn"));
    setPrefersTexturedWindows(defaults, true);
    auto tint = Color::colorWithDeviceRed_green_blue_alpha(0.1f, 0.2f, 0.3f, 0.5f);
    setColor_forKey(defaults, *tint, "Tint");

    // A second object reads the same file while the first is still alive, so the setters must have
    // saved their values by now.
    UserDefaults again(dir / "defaults.plist");
    EXPECT_EQ(logfilePath(again)->utf8(), "/tmp/%N.log");
    EXPECT_EQ(logThreshold(again)->utf8(), "warn");
    EXPECT_TRUE(prefersTexturedWindows(again));
    EXPECT_TRUE(colorForKey(again, "Tint")->isEqual(tint.get()));
    EXPECT_TRUE(again.dataForKey("Tint")) << "colours are stored as data";
}

// Processes of their own: the default log is set up once per process.

TEST(QOLogProcess, NoDefaultsWritesEverythingToStandardOutput)
{
    TempDir dir;
    auto run = runProbe(dir, {});
    // Without settings nothing is filtered: the opening line and the five probe lines make six, a
    // count the later tests rely on.
    EXPECT_EQ(messages(run.out, probeName), Lines({ "! QOLog initialized [path=(null)] [threshold=(null)]", "D probe debug 0", "I probe info",
                                                "W probe warn", "E probe error", "! probe 100% sure" }));
    EXPECT_EQ(run.err, "");
}

TEST(QOLogProcess, DefaultsChooseTheFileAndTheThreshold)
{
    TempDir dir;
    // The opening line shows both settings as they were stored, with the tags unexpanded and the
    // threshold in capitals.
    auto run = runProbe(dir, { { "QOLog:File", dir / "%N-%p.log" }, { "QOLog:Threshold", "WARN" } });
    EXPECT_EQ(run.out, "");
    std::string logFile;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string();
        // The probe is started through a shell and its process id is not known here, so the file
        // is found by pattern.
        if (std::regex_match(name, std::regex(probeName + R"(-\d+\.log)")))
            logFile = name;
    }
    ASSERT_NE(logFile, "") << "the file is named after the process and its id";
    EXPECT_EQ(messages(dir.read(logFile), probeName),
        Lines({ "! QOLog initialized [path=" + (dir / "%N-%p.log") + "] [threshold=WARN]", "W probe warn", "E probe error", "! probe 100% sure" }));

    for (const char* unknown : { "verbose", " warn" }) {
        auto loose = runProbe(dir, { { "QOLog:Threshold", unknown } });
        EXPECT_EQ(messages(loose.out, probeName).size(), 6u) << unknown << " writes everything";
    }
}

TEST(QOLogProcess, SinkFallbacks)
{
    TempDir dir;
    // The tag is expanded only once and the folder is missing, so all six lines move to standard
    // output.
    auto redirected = runProbe(dir, { { "QOLog:File", dir / "%N/%N.log" } });
    EXPECT_NE(redirected.err.find("ERROR! Could not create log file. Redirecting to stdout.\n"), std::string::npos) << redirected.err;
    EXPECT_EQ(messages(redirected.out, probeName).size(), 6u);

    // No standard output either: the console log (standard error) takes the lines.
    auto console = runProbe(dir, {}, "", ">&-");
    // Only err is examined here, because out still holds the lines of the previous run in this
    // folder.
    EXPECT_NE(console.err.find("ERROR! Unable to redirect log output to stdout! Will use NSLog.\n"), std::string::npos) << console.err;
    EXPECT_NE(console.err.find(probeName + "[W]: probe warn\n"), std::string::npos) << console.err;
    EXPECT_NE(console.err.find(probeName + "[!]: probe 100% sure\n"), std::string::npos) << console.err;
}
