#pragma once
// Exception: a named platform exception with a reason, thrown as a C++
// exception. Names are plain text constants; the platform's own names are
// declared here, the libraries declare theirs (QOBadMagicDataException, ...).

#include <exception>
#include <string>
#include <string_view>

namespace platform {

class Exception : public std::exception {
public:
    Exception(std::string name, std::string reason)
        : m_name(std::move(name))
        , m_reason(std::move(reason))
        , m_what(m_name + ": " + m_reason)
    {
    }

    const std::string& name() const noexcept { return m_name; }
    const std::string& reason() const noexcept { return m_reason; }
    const char* what() const noexcept override { return m_what.c_str(); }

    [[noreturn]] static void raise(std::string_view name, std::string_view reason)
    {
        throw Exception(std::string(name), std::string(reason));
    }

private:
    std::string m_name;
    std::string m_reason;
    std::string m_what;
};

// The platform's exception names.
inline constexpr std::string_view NSGenericException = "NSGenericException";
inline constexpr std::string_view NSInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr std::string_view NSRangeException = "NSRangeException";
inline constexpr std::string_view NSInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr std::string_view NSMallocException = "NSMallocException";
inline constexpr std::string_view NSFileHandleOperationException = "NSFileHandleOperationException";
inline constexpr std::string_view NSInvalidUnarchiveOperationException = "NSInvalidUnarchiveOperationException";
inline constexpr std::string_view NSInvalidArchiveOperationException = "NSInvalidArchiveOperationException";
inline constexpr std::string_view NSParseErrorException = "NSParseErrorException";
inline constexpr std::string_view NSTaskLaunchException = "NSTaskLaunchException"; // the launch error of Task
inline constexpr std::string_view NSPortTimeoutException = "NSPortTimeoutException";
inline constexpr std::string_view NSUndefinedKeyException = "NSUndefinedKeyException";

} // namespace platform
