#pragma once
// The outcome of a system call made by this module: a value, or the call's
// name and errno. Every syscall of the connection code goes through
// UnixSocket.cpp, which is the only place that reads errno.

#include <cstring>
#include <string>
#include <utility>
#include <variant>

namespace platform::ipc {

struct SystemError {
    int code = 0;
    const char* call = "";
    std::string describe() const { return std::string(call) + ": " + std::strerror(code); }
};

template<typename T>
class SysResult {
public:
    SysResult(T value)
        : m_value(std::move(value))
    {
    }
    SysResult(SystemError error)
        : m_value(error)
    {
    }
    bool ok() const { return std::holds_alternative<T>(m_value); }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<T>(m_value); }
    T release() { return std::move(std::get<T>(m_value)); }
    const SystemError& error() const { return std::get<SystemError>(m_value); }

private:
    std::variant<T, SystemError> m_value;
};

} // namespace platform::ipc
