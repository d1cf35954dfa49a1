// The Perl conversion set against a real interpreter embedded in the test:
// values made by perl code, platform objects inspected directly.

#include <gtest/gtest.h>

#include "platform/core/Date.h"

#include "bridges/perl/PerlConversion.h"

using namespace perlink;
using platform::Null;

namespace {

// The name matters: in a threaded Perl, aTHX_ expands to my_perl, so the conversion calls in the
// tests pick up this variable.
PerlInterpreter* my_perl = nullptr;

// One interpreter serves the whole suite, while the temporaries of each test are freed after it.
// Package variables that a test sets remain for the tests after it.
class PerlConversion : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The equivalent of running perl -e 0, a program that does nothing. Without the -e,
        // perl_parse would try to read a script from standard input. The arrays are writable
        // because Perl takes char**, not const strings.
        static char arg0[] = "", arg1[] = "-e", arg2[] = "0";
        static char* argv[] = { arg0, arg1, arg2, nullptr };
        static char** env = nullptr;
        int argc = 3;
        char** args = argv;
        // Has to come before perl_alloc. It takes addresses because it may replace the argument
        // and environment pointers.
        PERL_SYS_INIT3(&argc, &args, &env);
        my_perl = perl_alloc();
        perl_construct(my_perl);
        // Makes END blocks run in perl_destruct instead of at the end of perl_run, after which the
        // tests still use the interpreter.
        PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
        perl_parse(my_perl, nullptr, argc, args, nullptr);
        perl_run(my_perl);
    }
    static void TearDownTestSuite()
    {
        perl_destruct(my_perl);
        perl_free(my_perl);
        PERL_SYS_TERM();
    }
    void SetUp() override
    {
        // Opens a scope that TearDown closes in reverse order. Mortal values made during the test
        // live until its FREETMPS.
        ENTER;
        SAVETMPS;
    }
    void TearDown() override
    {
        FREETMPS;
        LEAVE;
    }

    // The value of a perl expression (kept until the test ends).
    SV* eval(const char* code)
    {
        // TRUE turns a Perl error in the code into a die. The result is copied because the value
        // eval_pv hands back may be a temporary that later Perl code reuses; copying a reference
        // also keeps what it refers to alive.
        SV* value = eval_pv(code, TRUE);
        return sv_2mortal(newSVsv(value));
    }
};

TEST_F(PerlConversion, ClassifiesAndAppliesTheNullRule)
{
    // Null follows Perl's own truth, so the string '0.0' is not null but the number 0.0 is. One
    // level of scalar reference is looked through (\1 is an integer), a second is not. The string
    // '12' counts as an integer once it was used in arithmetic, which leaves an integer value
    // beside its text.
    struct Case {
        const char* code;
        int type;
        int isNull;
    } cases[] = {
        { "undef", FRTypeNone, 1 },
        { "''", FRTypeString, 1 },
        { "'0'", FRTypeString, 1 },
        { "0", FRTypeInteger, 1 },
        { "0.0", FRTypeFloat, 1 },
        { "'0.0'", FRTypeString, 0 },
        { "'x'", FRTypeString, 0 },
        { "2.5", FRTypeFloat, 0 },
        { "-3", FRTypeInteger, 0 },
        { "my $s = '12'; my $n = $s + 0; $s", FRTypeInteger, 0 },
        { "[]", FRTypeArray, 0 },
        { "{}", FRTypeDictionary, 0 },
        { "\\1", FRTypeInteger, 0 },
        { "\\0", FRTypeInteger, 1 },
        { "\\2.5", FRTypeFloat, 0 },
        { "\\'s'", FRTypeString, 0 },
        { "\\''", FRTypeString, 1 },
        { "sub { 1 }", FRTypeNone, 1 },
        { "\\\\1", FRTypeNone, 1 },
    };
    for (const auto& c : cases) {
        SV* value = eval(c.code);
        EXPECT_EQ(FRTypeForScriptObject(aTHX_ value), c.type) << c.code;
        EXPECT_EQ(FRIsNull(aTHX_ value), c.isNull) << c.code;
    }
    // A null pointer, as av_fetch gives for an empty slot, is treated like undef.
    EXPECT_EQ(FRTypeForScriptObject(aTHX_ nullptr), FRTypeNone);
    EXPECT_EQ(FRIsNull(aTHX_ nullptr), 1);
}

TEST_F(PerlConversion, FalseValuesConvertToNoneEverywhere)
{
    for (const char* code : { "''", "'0'", "0", "0.0", "undef" }) {
        SV* value = eval(code);
        EXPECT_FALSE(FRConvertToNativeString(aTHX_ value)) << code;
        EXPECT_FALSE(FRConvertToNativeNumber(aTHX_ value)) << code;
        EXPECT_FALSE(FRConvertToNativeData(aTHX_ value)) << code;
        EXPECT_FALSE(FRConvertToNativeObject(aTHX_ value)) << code;
    }
    auto text = FRConvertToNativeString(aTHX_ eval("'0.0'"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->utf8(), "0.0");
    EXPECT_FALSE(FRConvertToNativeArray(aTHX_ eval("undef")));
}

TEST_F(PerlConversion, ArraysKeepKindsAndPlaces)
{
    auto array = platform::cast<Array>(FRConvertToNativeObject(aTHX_ eval("[2.5, 3, 'x', '', undef]")));
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 5u);
    auto text = platform::cast<String>(array->objectAtIndex(0));
    ASSERT_TRUE(text) << "a float becomes a string";
    EXPECT_EQ(text->utf8(), "2.5");
    auto number = platform::cast<Number>(array->objectAtIndex(1));
    ASSERT_TRUE(number) << "an integer becomes a number";
    EXPECT_FALSE(number->isFloatingPoint());
    EXPECT_EQ(number->intValue(), 3);
    EXPECT_TRUE(platform::cast<String>(array->objectAtIndex(2)));
    // Places 3 and 4 are kept with the null object, so later elements would not shift down.
    EXPECT_EQ(array->objectAtIndex(3).get(), Null::null().get());
    EXPECT_EQ(array->objectAtIndex(4).get(), Null::null().get());

    auto empty = FRConvertToNativeArray(aTHX_ eval("[]"));
    ASSERT_TRUE(empty) << "a reference to an empty array is not none";
    EXPECT_EQ(empty->count(), 0u);
}

TEST_F(PerlConversion, HashesDropAbsentKeysAndNullFalseValues)
{
    auto dictionary = FRConvertToNativeDictionary(aTHX_ eval("{ a => 1, '' => 2, b => 0 }"));
    ASSERT_TRUE(dictionary);
    // Three entries go in and two come out: the one with the empty key is dropped, while b stays
    // and holds the null object.
    EXPECT_EQ(dictionary->count(), 2u);
    auto a = dictionary->get<Number>("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->intValue(), 1);
    EXPECT_EQ(dictionary->objectForKey("b").get(), Null::null().get());
}

TEST_F(PerlConversion, WrongKindsRaiseInsteadOfBeingMisread)
{
    EXPECT_THROW(FRConvertToNativeArray(aTHX_ eval("'plain'")), ScriptValueError);
    EXPECT_THROW(FRConvertToNativeArray(aTHX_ eval("{}")), ScriptValueError);
    EXPECT_THROW(FRConvertToNativeDictionary(aTHX_ eval("[1]")), ScriptValueError);
    EXPECT_THROW(FRConvertToNativeString(aTHX_ eval("[1]")), ScriptValueError);
    // An array that contains itself has no end to walk to, so the conversion must raise instead of
    // recursing until the stack runs out.
    EXPECT_THROW(FRConvertToNativeObject(aTHX_ eval("my @a; push @a, \\@a; \\@a")), ScriptValueError);
}

TEST_F(PerlConversion, PlatformObjectsBecomePerlValues)
{
    // The conversion returns a new value that the caller owns; sv_2mortal hands it to the test's
    // scope to be freed.
    SV* real = sv_2mortal(FRConvertToScriptObject(aTHX_ Number::withDouble(2.5)));
    EXPECT_TRUE(SvNOK(real));
    EXPECT_EQ(SvNV(real), 2.5);
    SV* integer = sv_2mortal(FRConvertToScriptObject(aTHX_ Number::withInt(3)));
    EXPECT_TRUE(SvIOK(integer));
    // An integer must not carry a float value as well, or Perl code could take it for one.
    EXPECT_FALSE(SvNOK(integer));
    EXPECT_EQ(SvIV(integer), 3);

    auto withDate = platform::Dictionary::of({ { platform::S("when"), platform::Date::now() }, { platform::S("name"), platform::S("x") } });
    SV* hash = sv_2mortal(FRConvertToScriptObject(aTHX_ withDate));
    ASSERT_TRUE(SvROK(hash) && SvTYPE(SvRV(hash)) == SVt_PVHV);
    HV* hv = reinterpret_cast<HV*>(SvRV(hash));
    // 4 is the key's length in bytes, and the final 0 keeps hv_fetch from creating a missing key,
    // which would hide a dropped one.
    SV** when = hv_fetch(hv, "when", 4, 0);
    ASSERT_TRUE(when) << "the date's key is there";
    EXPECT_FALSE(SvOK(*when)) << "with an undefined value";

    SV* none = sv_2mortal(FRConvertToScriptString(aTHX_ nullptr));
    EXPECT_FALSE(SvOK(none));
    SV* list = sv_2mortal(FRConvertToScriptArray(aTHX_ nullptr));
    ASSERT_TRUE(SvROK(list) && SvTYPE(SvRV(list)) == SVt_PVAV);
    EXPECT_EQ(av_count(reinterpret_cast<AV*>(SvRV(list))), 0u);

    auto text = platform::String::with("wörld");
    SV* bytes = sv_2mortal(FRConvertToScriptString(aTHX_ text));
    // The script gets UTF-8 bytes without Perl's character flag, so ö counts as two, c3 and b6,
    // and the whole text as six.
    EXPECT_FALSE(SvUTF8(bytes));
    EXPECT_EQ(std::string(SvPV_nolen(bytes)), "w\xc3\xb6rld");
}

TEST_F(PerlConversion, SmallConstructorsAndConstants)
{
    // This is Perl's shared undef itself, not a new value, so it is not made mortal.
    EXPECT_EQ(FRScriptNullObject(aTHX), &PL_sv_undef);
    SV* yes = sv_2mortal(FRScriptBoolObject(aTHX_ 7));
    EXPECT_EQ(SvIV(yes), 1);
    SV* no = sv_2mortal(FRScriptBoolObject(aTHX_ 0));
    EXPECT_EQ(SvIV(no), 0);
    FRAssignIntegerConstant(aTHX_ * platform::S("TestInteger"), -2);
    FRAssignStringConstant(aTHX_ * platform::S("TestString"), *platform::S("ü"));
    // With 0 as its flag get_sv does not create the variable, so the value read can only come from
    // the assignment above.
    EXPECT_EQ(SvIV(get_sv("Perlink::TestInteger", 0)), -2);
    EXPECT_EQ(std::string(SvPV_nolen(get_sv("Perlink::TestString", 0))), "\xc3\xbc");
}

} // namespace
