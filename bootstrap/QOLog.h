#pragma once
// QOLog: one time-stamped line per message to a file, to standard output
// or, as a last resort, to the console log.
//
//   2008-03-15 14:25:03.123: Ferrule[W]: Disk Work is full
//
// A log writes a message when its severity is at least the threshold. The
// default log is set up from the user's defaults ("QOLog:File",
// "QOLog:Threshold") the first time the class is used, and the free
// functions DEBUG, INFO, WARN, ERROR and LOG write to it. They are
// templates over the platform's formatter: a message that the threshold
// drops costs a test and formats nothing.

#include "platform/core/Dictionary.h"
#include "platform/core/Format.h"
#include "platform/core/String.h"
#include "platform/io/FileHandle.h"

#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

namespace QuoinObj {

inline constexpr std::string_view QOLogDebugThreshold = "debug";
inline constexpr std::string_view QOLogInfoThreshold = "info";
inline constexpr std::string_view QOLogWarnThreshold = "warn";
inline constexpr std::string_view QOLogErrorThreshold = "error";
inline constexpr std::string_view QOLogDisableThreshold = "none";

inline constexpr std::string_view QOLogFilePathKey = "QOLog:File";
inline constexpr std::string_view QOLogThresholdKey = "QOLog:Threshold";
inline constexpr std::string_view QOPrefersTexturedWindowsKey = "QOWindow:PrefersTexture";

class QOLog : public platform::Object {
public:
    enum : int32_t { Debug = 0, Info = 1, Warn = 2, Error = 3, Disabled = 4 };

    /// The default log, or none. The first call sets it up.
    static platform::Ref<QOLog> defaultLog();
    /// The same without a reference count: the free functions' fast path.
    static QOLog* defaultLogPointer();
    static void setDefaultLog(const platform::Ref<QOLog>& log);
    static platform::Ref<QOLog> logWithPath_andThreshold(const platform::Ref<platform::String>& path, int32_t threshold);

    /// No path (standard output), threshold 3 ("error").
    QOLog();
    explicit QOLog(const platform::Ref<platform::String>& path);
    QOLog(const platform::Ref<platform::String>& path, int32_t threshold);
    ~QOLog() override;

    /// Substitutes %N, %P, %D and %T, then opens the sink unless the result
    /// is the path in use already.
    void setLogPath(const platform::Ref<platform::String>& path);
    platform::Ref<platform::String> logPath() const { return m_fields.logPath; }
    /// Values outside 0 to 4 are stored as 4 (disabled).
    void setThreshold(int32_t threshold);
    int32_t threshold() const { return m_fields.threshold; }
    void disable() { m_fields.threshold = Disabled; }
    bool isDisabled() const { return m_fields.threshold == Disabled; }
    void setShouldSync(bool sync) { m_fields.shouldSync = sync; }
    bool shouldSync() const { return m_fields.shouldSync; }
    /// True while lines go to the console log.
    bool shouldUseNSLog() const { return m_fields.shouldUseNSLog; }

    bool passes(int32_t severity) const { return uint32_t(m_fields.threshold) <= uint32_t(severity); }

    template<typename... Args>
    void debug(std::string_view format, const Args&... args) { writeSeverity(Debug, format, args...); }
    template<typename... Args>
    void info(std::string_view format, const Args&... args) { writeSeverity(Info, format, args...); }
    template<typename... Args>
    void warn(std::string_view format, const Args&... args) { writeSeverity(Warn, format, args...); }
    template<typename... Args>
    void error(std::string_view format, const Args&... args) { writeSeverity(Error, format, args...); }

    template<typename... Args>
    void writeSeverity(int32_t severity, std::string_view format, const Args&... args)
    {
        if (!passes(severity))
            return;
        const platform::FormatArg list[] = { platform::FormatArg(args)..., platform::FormatArg(nullptr) };
        writeSeverity_withFormat_arguments(severity, format, std::span<const platform::FormatArg>(list, sizeof...(Args)));
    }
    /// Severity 0 to 4; others are written with the mark "?".
    void writeSeverity_withFormat_arguments(int32_t severity, std::string_view format, std::span<const platform::FormatArg> arguments);
    /// The text as it is: no banner, no threshold, no line feed added.
    void write(const platform::String& text);
    void writeUTF8(std::string_view text);

    // Private operations, public for the library's own tests and tools.
    platform::Ref<platform::FileHandle> _fileHandleAtPath(const platform::Ref<platform::String>& path);
    void _setLogFile(const platform::Ref<platform::FileHandle>& sink);
    platform::Ref<platform::FileHandle> _logFile() const { return m_fields.logFile; }
    void _sync();
    std::string _bannerForSeverity(int32_t severity) const;
    static platform::Ref<platform::Dictionary> _logPathSubstitutionTags();
    static platform::Ref<platform::String> _processName();
    static int32_t _processId();
    static int32_t _thresholdFromString(const platform::Ref<platform::String>& name);
    platform::Ref<platform::String> _thresholdString() const;
    static platform::Ref<platform::String> _defaultThresholdString();

    /// The clock of the time stamps (CLOCK_REALTIME unless a test sets one)
    /// and the process name they carry.
    using Clock = void (*)(struct timespec*);
    static void setClock(Clock clock);
    static void setProcessName(const platform::Ref<platform::String>& name);

private:
    static void initializeClass();
    static void appendBanner(std::string& out, int32_t severity);
    void openSink();

    // The log's fields, under the names the log's format uses for them.
    struct Fields {
        int32_t threshold = Error;
        platform::Ref<platform::String> logPath;
        platform::Ref<platform::FileHandle> logFile;
        bool shouldSync = false;
        bool shouldUseNSLog = false;
    } m_fields;
    bool m_ownsSink = false;      // false for the shared standard output
    bool m_openedOwned = false;   // what _fileHandleAtPath opened last
    int m_regularFileFd = -1;     // a plain file is written with write(2) itself
};

// The free functions: the default log at severities 0 to 4. LOG passes
// every threshold.
template<typename... Args>
void DEBUG(std::string_view format, const Args&... args)
{
    if (QOLog* log = QOLog::defaultLogPointer())
        log->writeSeverity(QOLog::Debug, format, args...);
}
template<typename... Args>
void INFO(std::string_view format, const Args&... args)
{
    if (QOLog* log = QOLog::defaultLogPointer())
        log->writeSeverity(QOLog::Info, format, args...);
}
template<typename... Args>
void WARN(std::string_view format, const Args&... args)
{
    if (QOLog* log = QOLog::defaultLogPointer())
        log->writeSeverity(QOLog::Warn, format, args...);
}
template<typename... Args>
void ERROR(std::string_view format, const Args&... args)
{
    if (QOLog* log = QOLog::defaultLogPointer())
        log->writeSeverity(QOLog::Error, format, args...);
}
template<typename... Args>
void LOG(std::string_view format, const Args&... args)
{
    if (QOLog* log = QOLog::defaultLogPointer())
        log->writeSeverity(QOLog::Disabled, format, args...);
}

} // namespace QuoinObj
