#pragma once
// The one boundary between Ruby and our C++: every module function runs its
// body inside RBGuard, and every Ruby call that may raise goes through
// rbProtect. A C++ exception never reaches the interpreter and a Ruby
// exception never longjmps over a C++ frame: both are carried to RBGuard,
// which raises in Ruby only after the body's objects are gone.
//
// FIXME: Ruby's allocation functions (rb_str_new, rb_ary_push, ...) raise
// NoMemoryError by longjmp; called inside a body they would skip its C++
// destructors. Only an exhausted heap gets there, and the process is then
// lost anyway.
// FIXME: a TERM that arrives while the script waits for a panel is acted on
// only when the host answers (the host call cannot be interrupted); the
// context's kill after its grace period ends such a run.
//
// Functions are registered from one table of {camelName, snakeName,
// function, argc}, so the two names of an operation are one function.

#include <ruby.h>
#include <ruby/thread.h>

#include <exception>
#include <optional>
#include <span>

namespace rbferrule {

struct RBFailure {
    enum Kind { None, Jump, Type, Range, Argument, NoMemory, Runtime };
    Kind kind = None;
    int state = 0; // Jump: the tag to re-raise with
    int argument = 0; // Type: 1-based position, 0 when unknown
    char got[128] = {};
    char text[768] = {};
};

// Called from inside a catch handler: records the exception being handled.
void RBCaptureFailure(RBFailure& failure) noexcept;
// Raises the recorded failure in Ruby, naming the called function.
[[noreturn]] void RBRaiseFailure(VALUE self, const RBFailure& failure);

template<typename Body>
VALUE RBGuard(VALUE self, Body&& body)
{
    RBFailure failure;
    VALUE result = Qnil;
    try {
        result = body();
    } catch (...) {
        RBCaptureFailure(failure);
    }
    if (failure.kind != RBFailure::None)
        RBRaiseFailure(self, failure);
    return result;
}

// Runs f (which calls Ruby and must not throw) under rb_protect; a Ruby
// exception comes out as RBRubyError (RBConversions.h).
VALUE rbProtectCall(VALUE (*function)(VALUE), VALUE argument);

template<typename F>
VALUE rbProtect(F&& f)
{
    using Fn = std::remove_reference_t<F>;
    return rbProtectCall([](VALUE p) -> VALUE { return (*reinterpret_cast<Fn*>(p))(); }, reinterpret_cast<VALUE>(&f));
}

// Runs a host call without the interpreter lock: a call may wait for a
// person (a panel), and the script's other threads run meanwhile. Only the
// host layer runs there, never Ruby; its C++ exception is carried out past
// the interpreter's frames, and an interrupt Ruby raises on the way back
// comes out as RBRubyError.
template<typename F>
auto RBWithoutInterpreterLock(F&& call) -> decltype(call())
{
    using Result = decltype(call());
    struct Job {
        F* call;
        std::optional<Result> result;
        std::exception_ptr error;
    } job { &call, {}, {} };
    rbProtect([&] {
        rb_thread_call_without_gvl(
            [](void* p) -> void* {
                auto* j = static_cast<Job*>(p);
                try {
                    j->result.emplace((*j->call)());
                } catch (...) {
                    j->error = std::current_exception();
                }
                return nullptr;
            },
            &job, nullptr, nullptr);
        return Qnil;
    });
    if (job.error)
        std::rethrow_exception(job.error);
    return std::move(*job.result);
}

struct RBFunction {
    const char* camelName;
    const char* snakeName;
    VALUE (*function)(ANYARGS);
    int argc;
};

void RBDefineModuleFunctions(VALUE module, std::span<const RBFunction> table);

} // namespace rbferrule
