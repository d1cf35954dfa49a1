/*
 * Builds time-stamped lines and sends them to a file, to standard output or to the console log.
 * The first use of the class reads path and threshold from the user's defaults and installs the
 * default log. Setting a path fills in its tags, opens a sink and hands it to _setLogFile, which
 * replaces the previous one. A message that passes the threshold is put together as one string and
 * goes to writeUTF8, which turns to the console once a write throws. Clock, process name and
 * process id are shared by all logs.
 */
#include "bootstrap/QOLog.h"

#include "bootstrap/StringAdditions.h"
#include "bootstrap/UserDefaultsAdditions.h"
#include "platform/core/Array.h"
#include "platform/core/Exception.h"
#include "platform/io/ConsoleLog.h"
#include "platform/io/ProcessInfo.h"
#include "platform/io/UserDefaults.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace QuoinObj {

namespace {

// Process-wide, unguarded: the class set-up runs once, and a log is used by
// one thread at a time.
bool s_classInitialized = false;
// Indexed by threshold, 0 for "debug" up to 4 for "none", so its order must match the enum.
Ref<Array> _thresholdArray;
// Indexed by severity; "!" marks the lines of LOG, which uses severity 4.
constexpr const char* severities[] = { "D", "I", "W", "E", "!" };
Ref<QOLog> _defaultLog;
Ref<String> _processNameValue;
// Kept beside _processNameValue so that a banner needs no conversion; setProcessName changes both
// together.
std::string s_processNameUTF8;
// Negative until _processId asks for it the first time.
int32_t _processIdValue = -1;

void realtimeClock(struct timespec* now)
{
    clock_gettime(CLOCK_REALTIME, now);
}
QOLog::Clock s_clock = &realtimeClock;

struct tm localNow(int* milliseconds = nullptr)
{
    struct timespec now;
    s_clock(&now);
    struct tm local;
    localtime_r(&now.tv_sec, &local);
    if (milliseconds)
        *milliseconds = int(now.tv_nsec / 1000000);
    return local;
}

// Appends "%Y-%m-%d %H:%M:%S.%F". The part down to the second is kept for
// the second it shows: local time changes only at whole seconds.
void appendStamp(std::string& out)
{
    static thread_local time_t cachedSecond = -1;
    static thread_local char cached[32];
    static thread_local int cachedLength = 0;
    struct timespec now;
    s_clock(&now);
    // A clock other than the default one bypasses the cache, so the date part is then worked out
    // for every line.
    if (now.tv_sec != cachedSecond || s_clock != &realtimeClock) {
        struct tm t;
        localtime_r(&now.tv_sec, &t);
        cachedLength = std::snprintf(cached, sizeof cached, "%04d-%02d-%02d %02d:%02d:%02d.", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
            t.tm_hour, t.tm_min, t.tm_sec);
        cachedSecond = now.tv_sec;
    }
    out.append(cached, size_t(cachedLength));
    int ms = int(now.tv_nsec / 1000000);
    // Three digits with leading zeros: 45999999 ns is cut to 45 ms and gives "045".
    out.push_back(char('0' + ms / 100));
    out.push_back(char('0' + ms / 10 % 10));
    out.push_back(char('0' + ms % 10));
}

// Standard output, unless the process has none (fd 1 closed).
Ref<FileHandle> standardOutput()
{
    if (fcntl(STDOUT_FILENO, F_GETFD) == -1)
        return {};
    return FileHandle::fileHandleWithStandardOutput();
}

bool writeAllToFile(int fd, const char* bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            // The call was interrupted before it wrote anything, so the same bytes are tried
            // again.
            if (errno == EINTR)
                continue;
            return false;
        }
        // One write may take only part of the bytes; the loop goes on with the rest.
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace

// Class set-up

void QOLog::initializeClass()
{
    if (s_classInitialized)
        return;
    // Set before the work below, because the constructor, setDefaultLog and _thresholdFromString
    // all call initializeClass again. With the flag up they return at once instead of recursing.
    s_classInitialized = true;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    auto path = logfilePath(defaults);
    auto thresholdName = logThreshold(defaults);
    if (!_thresholdArray) {
        _thresholdArray = Array::of({ S(QOLogDebugThreshold), S(QOLogInfoThreshold), S(QOLogWarnThreshold), S(QOLogErrorThreshold),
            S(QOLogDisableThreshold) });
    }
    setDefaultLog(logWithPath_andThreshold(path, _thresholdFromString(thresholdName)));
    // Comes after the default log is in place, since LOG writes to it. Severity 4 passes every
    // threshold, so the line appears even with "none".
    LOG("QOLog initialized [path=%@] [threshold=%@]", path, thresholdName);
}

Ref<QOLog> QOLog::defaultLog()
{
    initializeClass();
    return _defaultLog;
}

QOLog* QOLog::defaultLogPointer()
{
    if (!s_classInitialized) [[unlikely]]
        initializeClass();
    return _defaultLog.get();
}

void QOLog::setDefaultLog(const Ref<QOLog>& log)
{
    // Runs the set-up first; otherwise a log installed before any other use would be replaced when
    // the set-up ran later.
    initializeClass();
    if (log != _defaultLog)
        _defaultLog = log;
}

Ref<QOLog> QOLog::logWithPath_andThreshold(const Ref<String>& path, int32_t threshold)
{
    return make<QOLog>(path, threshold);
}

QOLog::QOLog()
    : QOLog(Ref<String>())
{
}

QOLog::QOLog(const Ref<String>& path)
    : QOLog(path, Error)
{
}

QOLog::QOLog(const Ref<String>& path, int32_t threshold)
{
    initializeClass();
    setThreshold(threshold);
    setLogPath(path);
}

// The sink goes with the log; nothing is closed explicitly.
QOLog::~QOLog() = default;

// Settings

void QOLog::setThreshold(int32_t threshold)
{
    // The cast turns negative values into large ones, so one comparison covers both ends: -1
    // becomes 4294967295 and is stored as 4. _thresholdString relies on this range for its index.
    m_fields.threshold = uint32_t(threshold) > uint32_t(Disabled) ? Disabled : threshold;
}

void QOLog::setLogPath(const Ref<String>& path)
{
    // Tags are filled in when the path is set, not for each line: "a-%T.log" set at 14:25:03
    // becomes "a-142503.log", and setting it again a second later opens another file.
    Ref<String> substituted = path ? stringBySubstitutingTags(*path, *_logPathSubstitutionTags()) : Ref<String>();
    // Setting the path already in use changes neither the sink nor a fallback to the console. A
    // null path does not stop here and looks for standard output again.
    if (substituted && m_fields.logPath && substituted->isEqualToString(*m_fields.logPath))
        return;
    m_fields.logPath = substituted;
    _setLogFile(_fileHandleAtPath(substituted));
}

// Answers the file at path, else standard output, else none. It also sets shouldUseNSLog and
// m_openedOwned, so the result belongs in _setLogFile, which reads the latter.
Ref<FileHandle> QOLog::_fileHandleAtPath(const Ref<String>& path)
{
    Ref<FileHandle> sink;
    bool owned = false;
    if (path && !path->isEmpty()) {
        std::string file = path->utf8();
        struct stat st;
        if (::stat(file.c_str(), &st) != 0) {
            // 0666 as the umask allows, the standard mode of a new file.
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd < 0)
                consoleLogLineUTF8("ERROR! Could not create log file. Redirecting to stdout.");
            else
                ::close(fd);
        }
        // Appending at the end, also when another process appends to the
        // same file: O_APPEND moves to the end for every write.
        int fd = ::open(file.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            sink = FileHandle::withFileDescriptor(fd, true);
            owned = true;
            try {
                sink->seekToEndOfFile();
            } catch (const Exception&) {
                // A file that cannot seek (a pipe named by the path) appends anyway.
            }
        }
    }
    if (!sink)
        sink = standardOutput();
    if (!sink)
        consoleLogLineUTF8("ERROR! Unable to redirect log output to stdout! Will use NSLog.");
    // A sink found here also ends the console fallback that an earlier failed write switched on.
    m_fields.shouldUseNSLog = !sink;
    m_openedOwned = owned;
    return sink;
}

void QOLog::_setLogFile(const Ref<FileHandle>& sink)
{
    // Without this return, an owned handle that is set again would be closed and then kept in use.
    if (sink == m_fields.logFile)
        return;
    // The shared standard output is only let go of, never closed: other
    // parts of the process still write to it.
    if (m_fields.logFile && m_ownsSink) {
        try {
            m_fields.logFile->closeFile();
        } catch (const Exception&) {
        }
    }
    m_fields.logFile = sink;
    // Ownership comes from the preceding _fileHandleAtPath and is used up here, so a handle passed
    // in without that call is not closed by this log.
    m_ownsSink = sink && m_openedOwned;
    m_openedOwned = false;
    m_regularFileFd = -1;
    struct stat st;
    // The descriptor still belongs to logFile and is valid only while that handle is open, so the
    // two must change together. Pipes, devices and standard output leave it at -1 and are written
    // through the handle.
    if (sink && m_ownsSink && fstat(sink->fileDescriptor(), &st) == 0 && S_ISREG(st.st_mode))
        m_regularFileFd = sink->fileDescriptor();
}

void QOLog::_sync()
{
    if (m_fields.logFile)
        m_fields.logFile->synchronizeFile();
}

// Writing

void QOLog::appendBanner(std::string& out, int32_t severity)
{
    appendStamp(out);
    out += ": ";
    // Called for its effect: the first call fills s_processNameUTF8, which the next line appends.
    _processName();
    out += s_processNameUTF8;
    out += '[';
    out += uint32_t(severity) <= uint32_t(Disabled) ? severities[severity] : "?";
    out += ']';
}

std::string QOLog::_bannerForSeverity(int32_t severity) const
{
    std::string banner;
    appendBanner(banner, severity);
    return banner;
}

void QOLog::writeSeverity_withFormat_arguments(int32_t severity, std::string_view format, std::span<const FormatArg> arguments)
{
    // Tested again for callers that come here directly and not through the writeSeverity template.
    if (!passes(severity))
        return;
    std::u16string message;
    message.reserve(128);
    formatInto(message, format, arguments);
    std::string line;
    // An estimate of the banner plus one and a half bytes for each UTF-16 unit: 100 units reserve
    // 214 bytes. Longer text just makes the string grow.
    line.reserve(64 + message.size() * 3 / 2);
    appendBanner(line, severity);
    line += ": ";
    utf16ToUTF8(message, line);
    line += '\n';
    writeUTF8(line);
}

void QOLog::write(const String& text)
{
    writeUTF8(text.utf8());
}

void QOLog::writeUTF8(std::string_view text)
{
    if (m_fields.shouldUseNSLog || !m_fields.logFile) {
        consoleLogLineUTF8(text);
        return;
    }
    try {
        if (m_regularFileFd >= 0) {
            // Raised only to reach the handler below, so that both ways of writing share one
            // fallback.
            if (!writeAllToFile(m_regularFileFd, text.data(), text.size()))
                Exception::raise(NSFileHandleOperationException, std::string("*** -[NSFileHandle writeData:]: ") + std::strerror(errno));
        } else {
            m_fields.logFile->writeData(text);
        }
        if (m_fields.shouldSync)
            _sync();
    } catch (const Exception&) {
        // From now on every line goes to the console, until a new path.
        m_fields.shouldUseNSLog = true;
        consoleLogLineUTF8(text);
    }
}

// Names and tags

int32_t QOLog::_thresholdFromString(const Ref<String>& name)
{
    initializeClass();
    if (!name)
        return Debug;
    size_t index = _thresholdArray->indexOfObject(name->lowercaseString().get());
    // An unknown name, like a null one, gives 0, the setting that lets the most through; "WARN" is
    // lowercased first and gives 2.
    return index == size_t(-1) ? Debug : int32_t(index);
}

Ref<String> QOLog::_thresholdString() const
{
    return cast<String>(_thresholdArray->objectAtIndex(size_t(m_fields.threshold)));
}

Ref<String> QOLog::_defaultThresholdString()
{
    auto log = defaultLog();
    return log ? log->_thresholdString() : Ref<String>();
}

Ref<Dictionary> QOLog::_logPathSubstitutionTags()
{
    // One reading of the clock serves both %D and %T, so the two cannot fall on different sides of
    // midnight.
    struct tm t = localNow();
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    std::snprintf(time, sizeof time, "%02d%02d%02d", t.tm_hour, t.tm_min, t.tm_sec);
    return Dictionary::of({
        { S("%N"), _processName() },
        { S("%P"), format("%d", _processId()) },
        { S("%D"), S(date) },
        { S("%T"), S(time) },
    });
}

Ref<String> QOLog::_processName()
{
    if (!_processNameValue)
        setProcessName(ProcessInfo::processInfo().processName());
    return _processNameValue;
}

int32_t QOLog::_processId()
{
    if (_processIdValue < 0)
        _processIdValue = int32_t(ProcessInfo::processInfo().processIdentifier());
    return _processIdValue;
}

void QOLog::setClock(Clock clock)
{
    // Null brings back the real-time clock.
    s_clock = clock ? clock : &realtimeClock;
}

void QOLog::setProcessName(const Ref<String>& name)
{
    // A null name is stored as a string that is not null, so _processName does not ask ProcessInfo
    // again.
    _processNameValue = name ? name : S("");
    s_processNameUTF8 = _processNameValue->utf8();
}

} // namespace QuoinObj
