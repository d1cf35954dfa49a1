/*
 * Carries failures between C++ and Ruby in both directions. RBCaptureFailure copies the exception
 * being handled into a plain RBFailure, and RBRaiseFailure raises from that record once the
 * exception and the body's objects are gone. rbProtectCall works the other way and turns a Ruby
 * jump into a C++ throw, whose tag ends up in the same record.
 */
#include "bridges/ruby/RBBoundary.h"

#include "bridges/ruby/RBConversions.h"
#include "platform/core/Exception.h"

#include <cstdio>
#include <new>

namespace rbferrule {

namespace {

void copyText(char* out, size_t size, const char* text)
{
    // Cuts text that is too long to size - 1 bytes and still ends it with a NUL.
    std::snprintf(out, size, "%s", text);
}

const char* ownerName(VALUE self)
{
    // For a module function self is the module, whose own name is wanted and not "Module".
    if (RB_TYPE_P(self, T_MODULE) || RB_TYPE_P(self, T_CLASS))
        return rb_class2name(self);
    return rb_obj_classname(self);
}

} // namespace

void RBCaptureFailure(RBFailure& failure) noexcept
{
    try {
        // Rethrows so that the handlers below can sort by type; the more specific ones must stand
        // before std::exception. A std::logic_error has no handler of its own and becomes Runtime.
        throw;
    } catch (const RBRubyError& e) {
        failure.kind = RBFailure::Jump;
        failure.state = e.state;
    } catch (const FRScriptTypeError& e) {
        failure.kind = RBFailure::Type;
        failure.argument = e.argument();
        copyText(failure.got, sizeof failure.got, e.got().c_str());
        copyText(failure.text, sizeof failure.text, e.expected().c_str());
    } catch (const std::range_error& e) {
        failure.kind = RBFailure::Range;
        copyText(failure.text, sizeof failure.text, e.what());
    } catch (const std::invalid_argument& e) {
        failure.kind = RBFailure::Argument;
        copyText(failure.text, sizeof failure.text, e.what());
    } catch (const std::bad_alloc&) {
        failure.kind = RBFailure::NoMemory;
    } catch (const std::exception& e) {
        // platform::Exception says "Name: reason".
        failure.kind = RBFailure::Runtime;
        copyText(failure.text, sizeof failure.text, e.what());
    } catch (...) {
        failure.kind = RBFailure::Runtime;
        copyText(failure.text, sizeof failure.text, "unknown failure");
    }
}

void RBRaiseFailure(VALUE self, const RBFailure& failure)
{
    const char* owner = ownerName(self);
    // The name the script used: both spellings of an operation share one C function, so the
    // function cannot tell by itself.
    ID callee = rb_frame_callee();
    const char* name = callee ? rb_id2name(callee) : "?";
    switch (failure.kind) {
    case RBFailure::Jump:
        // Does not return, so control never falls into the next case; the same holds for rb_raise
        // and rb_memerror.
        rb_jump_tag(failure.state);
    case RBFailure::Type:
        if (failure.argument > 0)
            rb_raise(rb_eTypeError, "%s.%s: argument %d is %s, expected %s", owner, name, failure.argument, failure.got, failure.text);
        rb_raise(rb_eTypeError, "%s.%s: value is %s, expected %s", owner, name, failure.got, failure.text);
    case RBFailure::Range:
        rb_raise(rb_eRangeError, "%s.%s: %s", owner, name, failure.text);
    case RBFailure::Argument:
        rb_raise(rb_eArgError, "%s.%s: %s", owner, name, failure.text);
    case RBFailure::NoMemory:
        rb_memerror();
    case RBFailure::None:
    case RBFailure::Runtime:
        break;
    }
    rb_raise(rb_eRuntimeError, "%s.%s: %s", owner, name, failure.text);
}

VALUE rbProtectCall(VALUE (*function)(VALUE), VALUE argument)
{
    int state = 0;
    VALUE result = rb_protect(function, argument, &state);
    // A non-zero state is the tag of the pending jump, which rb_jump_tag needs later to continue
    // it.
    if (state)
        throw RBRubyError { state };
    return result;
}

void RBDefineModuleFunctions(VALUE module, std::span<const RBFunction> table)
{
    // The parenthesised name calls the C function itself: the C++ overloads
    // of the header want the arity as a compile-time constant.
    for (const RBFunction& f : table) {
        (rb_define_module_function)(module, f.camelName, f.function, f.argc);
        (rb_define_module_function)(module, f.snakeName, f.function, f.argc);
    }
}

} // namespace rbferrule
