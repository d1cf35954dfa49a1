// The typed encoding: exact round trips of every value class, and a decoder
// that refuses malformed, truncated and oversized input.

#include "platform/connection/FrameReader.h"
#include "platform/connection/Message.h"
#include "platform/connection/WireDecoder.h"
#include "platform/connection/WireEncoder.h"
#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Date.h"
#include "platform/core/DecimalNumber.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Exception.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <bit>
#include <cstdio>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace platform::ipc;

namespace {

Ref<Object> roundTrip(const Ref<Object>& value)
{
    Message m;
    m.kind = Message::Kind::Reply;
    m.value = value;
    std::vector<uint8_t> frame = m.encode();
    std::string error;
    auto back = Message::decode(std::span(frame).subspan(4), error);
    EXPECT_TRUE(back) << error;
    return back ? back->value : nullptr;
}

std::vector<uint8_t> body(std::initializer_list<int> bytes)
{
    std::vector<uint8_t> out;
    for (int b : bytes)
        out.push_back(uint8_t(b));
    return out;
}

} // namespace

TEST(Wire, NumbersKeepTypeCodeValueAndBoolean)
{
    std::vector<Ref<Number>> numbers = {
        Number::yes(), Number::no(), Number::withChar(-1), Number::withChar(1), Number::withUnsignedChar(255),
        Number::withShort(-32768), Number::withUnsignedShort(65535), Number::withInt(INT32_MIN), Number::withUnsignedInt(UINT32_MAX),
        make<Number>('l', int64_t(-5)), make<Number>('L', int64_t(-1)), Number::withLongLong(INT64_MIN), Number::withLongLong(INT64_MAX),
        Number::withUnsignedLongLong(UINT64_MAX), Number::withFloat(1.5f), Number::withDouble(-0.0), Number::withDouble(1e300),
        Number::withDouble(std::numeric_limits<double>::infinity()), Number::withDouble(std::nan("")),
    };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n->descriptionUTF8() + " type " + n->objCType());
        auto back = cast<Number>(roundTrip(n));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->objCType(), n->objCType());
        EXPECT_EQ(back->isBoolean(), n->isBoolean());
        if (n->isFloatingPoint())
            EXPECT_EQ(std::bit_cast<uint64_t>(back->doubleValue()), std::bit_cast<uint64_t>(n->doubleValue()));
        else
            EXPECT_EQ(back->unsignedLongLongValue(), n->unsignedLongLongValue());
    }
    EXPECT_EQ(roundTrip(Number::yes()).get(), Number::yes().get()); // the shared truth values
}

TEST(Wire, DecimalNumbersRoundTrip)
{
    for (const char* text : { "2.5", "-0.001", "12345678901234567890123456789012345678", "1e127", "-1e-128", "0" }) {
        SCOPED_TRACE(text);
        auto d = DecimalNumber::decimalNumberWithString(*S(text));
        auto back = cast<DecimalNumber>(roundTrip(d));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isEqual(d.get()));
        EXPECT_EQ(back->utf8Value(), d->utf8Value());
    }
    auto nan = cast<DecimalNumber>(roundTrip(DecimalNumber::notANumber()));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(nan->isNotANumber());
}

TEST(Wire, ValuesRoundTripExactly)
{
    std::u16string loneSurrogate = u"a";
    loneSurrogate.push_back(char16_t(0xd800));
    std::vector<Ref<Object>> values = {
        Null::null(),
        S(""),
        S("Choose an item from the list."),
        S("snow ☃ and 🎉"),
        String::fromUTF16(loneSurrogate),
        Data::empty(),
        Data::withBytes(std::string_view("\0\xff\x01", 3)),
        Date::withTimeIntervalSinceReferenceDate(-1234.5),
        Array::empty(),
        Array::of({ S("a"), Number::withInt(1), Null::null(), Array::of({ Dictionary::empty() }) }),
        Dictionary::of({ { S("paths"), Array::of({ S("/tmp/x"), S("/tmp/y") }) }, { Number::withInt(7), Data::empty() } }),
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v->descriptionUTF8());
        auto back = roundTrip(v);
        ASSERT_TRUE(back);
        EXPECT_TRUE(isEqual(back, v));
        EXPECT_EQ(&back->objectClass(), &v->objectClass());
    }
    EXPECT_FALSE(roundTrip(nullptr));
    EXPECT_TRUE(isNull(roundTrip(Null::null()).get()));
    auto s = cast<String>(roundTrip(String::fromUTF16(loneSurrogate)));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->units(), loneSurrogate);
}

TEST(Wire, CallCarriesSelectorAndArgumentsIncludingNone)
{
    Message call;
    call.kind = Message::Kind::Call;
    call.selector = "openFile:withApplication:";
    call.arguments = { S("/tmp/a.txt"), nullptr };
    auto frame = call.encode();
    std::string error;
    auto back = Message::decode(std::span(frame).subspan(4), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->kind, Message::Kind::Call);
    EXPECT_EQ(back->selector, call.selector);
    ASSERT_EQ(back->arguments.size(), 2u);
    EXPECT_TRUE(isEqual(back->arguments[0], S("/tmp/a.txt")));
    EXPECT_FALSE(back->arguments[1]);
}

TEST(Wire, ObjectsWithoutWireFormAreRefused)
{
    class HostThing : public Object { };
    Message m;
    m.kind = Message::Kind::Reply;
    m.value = make<HostThing>();
    EXPECT_THROW(m.encode(), Exception);
    // A collection holding itself is refused by depth, not by running out of stack.
    auto loop = MutableArray::array();
    loop->addObject(S("x"));
    loop->replaceObjectAtIndex_withObject(0, loop);
    m.value = loop;
    EXPECT_THROW(m.encode(), Exception);
    loop->removeAllObjects(); // break the cycle
}

TEST(Wire, MalformedBodiesAreRefused)
{
    std::vector<uint8_t> deep = { 'R' };
    for (int i = 0; i < 300; ++i)
        deep.insert(deep.end(), { 0x0a, 0x01 });
    deep.push_back(0x01);
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
    };
    std::vector<Case> cases = {
        { "empty", {} },
        { "unknown kind", body({ 'Z' }) },
        { "unknown tag", body({ 'R', 0x7f }) },
        { "truncated string", body({ 'R', 0x06, 0x05, 'a', 'b' }) },
        { "invalid UTF-8", body({ 'R', 0x06, 0x02, 0xc3, 0x28 }) },
        { "overlong varint", body({ 'R', 0x08, 0x80, 0x00 }) },
        { "varint beyond 64 bits", body({ 'R', 0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f }) },
        { "count beyond the message", body({ 'R', 0x0a, 0xff, 0xff, 0xff, 0x0f, 0x01 }) },
        { "none inside an array", body({ 'R', 0x0a, 0x01, 0x00 }) },
        { "none as a key", body({ 'R', 0x0b, 0x01, 0x00, 0x01 }) },
        { "bad integer type code", body({ 'R', 0x04, 'x', 0x00 }) },
        { "bad real type code", body({ 'R', 0x05, 'q', 0, 0, 0, 0, 0, 0, 0, 0 }) },
        { "truncated date", body({ 'R', 0x09, 0, 0, 0 }) },
        { "decimal mantissa of 10^38", body({ 'R', 0x0c, 0x00, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0xc8, 0x88, 0xc5, 0x89, 0xf4, 0x91, 0xb6, 0xa8, 0x8b, 0xaa, 0xa6, 0xbb, 0x96, 0x01 }) },
        { "trailing bytes", body({ 'R', 0x01, 0x01 }) },
        { "empty selector", body({ 'C', 0x00, 0x00 }) },
        { "selector not UTF-8", body({ 'C', 0x01, 0xff, 0x00 }) },
        { "argument count beyond the message", body({ 'C', 0x01, 'x', 0x05, 0x01 }) },
        { "nested too deep", deep },
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Message::decode(c.body, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(Wire, LimitsBoundDepthObjectsAndSize)
{
    auto nested = [](int levels) {
        Ref<Object> v = S("x");
        for (int i = 0; i < levels; ++i)
            v = Array::of({ v });
        return v;
    };
    WireLimits limits;
    limits.maxDepth = 8;
    limits.maxObjects = 100;
    limits.maxMessageBytes = 1000;
    auto decodeWith = [&](const Ref<Object>& v) {
        Message m;
        m.kind = Message::Kind::Reply;
        m.value = v;
        auto frame = m.encode(); // default limits: sent, judged by the receiver's
        std::string error;
        return bool(Message::decode(std::span(frame).subspan(4), error, limits));
    };
    EXPECT_TRUE(decodeWith(nested(8)));
    EXPECT_FALSE(decodeWith(nested(9)));
    std::vector<Ref<Object>> many(100, Null::null());
    EXPECT_TRUE(decodeWith(Array::withVector(many)));
    many.push_back(Null::null());
    EXPECT_FALSE(decodeWith(Array::withVector(many)));
    EXPECT_FALSE(decodeWith(Data::withBytes(std::string(1000, 'x'))));

    // By default a value goes as deep as a script value may be converted.
    Message deepReply;
    deepReply.kind = Message::Kind::Reply;
    deepReply.value = nested(255);
    auto frame = deepReply.encode();
    std::string error;
    EXPECT_TRUE(Message::decode(std::span(frame).subspan(4), error)) << error;
}

TEST(Wire, FrameReaderCutsFramesAndRefusesOversizedOnes)
{
    FrameReader reader(16);
    std::vector<uint8_t> bytes = { 2, 0, 0, 0, 'R', 0x01, 1, 0, 0, 0 };
    for (uint8_t b : bytes) { // a byte at a time: partial headers and bodies
        auto space = reader.space();
        space[0] = b;
        reader.commit(1);
    }
    ASSERT_EQ(reader.status(), FrameReader::Status::Ready);
    EXPECT_EQ(reader.body().size(), 2u);
    reader.consume();
    EXPECT_EQ(reader.status(), FrameReader::Status::NeedMore);

    FrameReader small(16);
    std::vector<uint8_t> header = { 17, 0, 0, 0 };
    std::copy(header.begin(), header.end(), small.space().begin());
    small.commit(4);
    EXPECT_EQ(small.status(), FrameReader::Status::TooLarge);
    // An announced 4 GiB claims no more memory than the bytes that came.
    FrameReader big(size_t(64) << 20);
    std::vector<uint8_t> huge = { 0xff, 0xff, 0xff, 0x03 };
    std::copy(huge.begin(), huge.end(), big.space().begin());
    big.commit(4);
    EXPECT_LE(big.space().size(), size_t(4) << 20);
}

// A large frame's memory goes back once it is consumed; what arrived after
// it is kept.
TEST(Wire, FrameReaderGivesALargeFramesMemoryBack)
{
    FrameReader reader(size_t(64) << 20);
    const size_t large = size_t(20) << 20;
    std::vector<uint8_t> bytes = { uint8_t(large), uint8_t(large >> 8), uint8_t(large >> 16), uint8_t(large >> 24) };
    bytes.resize(4 + large, 'x');
    bytes.insert(bytes.end(), { 2, 0, 0, 0, 'R' }); // the next frame, in part
    for (size_t at = 0; at < bytes.size();) {
        auto space = reader.space();
        size_t n = std::min(space.size(), bytes.size() - at);
        std::copy_n(bytes.begin() + long(at), n, space.begin());
        reader.commit(n);
        at += n;
    }
    ASSERT_EQ(reader.status(), FrameReader::Status::Ready);
    EXPECT_GE(reader.capacity(), large);
    reader.consume();
    EXPECT_LE(reader.capacity(), size_t(1) << 20);
    EXPECT_EQ(reader.status(), FrameReader::Status::NeedMore);
    reader.space()[0] = 0x01;
    reader.commit(1);
    ASSERT_EQ(reader.status(), FrameReader::Status::Ready);
    EXPECT_EQ(reader.body().size(), 2u);
    EXPECT_EQ(reader.body()[0], 'R');
    EXPECT_EQ(reader.body()[1], 0x01);
}

namespace {

// A Call body: the selector, the count it announces, then `values` copies
// of one encoded value.
std::vector<uint8_t> callBody(const std::string& selector, uint64_t count, std::initializer_list<int> value, size_t values)
{
    std::vector<uint8_t> out = { 'C' };
    WireEncoder enc(out);
    enc.writeText(selector);
    enc.writeVarint(count);
    out.reserve(out.size() + value.size() * values);
    for (size_t i = 0; i < values; ++i)
        for (int b : value)
            out.push_back(uint8_t(b));
    return out;
}

} // namespace

// The arguments of a call count against the object limit together with
// everything inside them, and a count that the selector does not take is
// kept but not decoded: the host refuses it without building it.
TEST(Wire, ArgumentsCountAgainstTheObjectLimit)
{
    WireLimits limits;
    limits.maxObjects = 100;
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        bool decoded;
    };
    std::vector<Case> cases = {
        { "100 arguments", callBody(std::string(100, ':'), 100, { 0x01 }, 100), true },
        { "101 arguments", callBody(std::string(101, ':'), 101, { 0x01 }, 101), false },
        { "60 arrays of one", callBody(std::string(60, ':'), 60, { 0x0a, 0x01, 0x01 }, 60), false },
        { "a count far above the limit", callBody("isReady", 1000000, { 0x06, 0x00 }, 1000000), false },
    };
    for (const auto& c : cases) {
        std::string error;
        auto m = Message::decode(c.body, error, limits);
        EXPECT_EQ(bool(m), c.decoded) << c.what << ": " << error;
        if (!c.decoded) {
            EXPECT_NE(error.find("too many objects"), std::string::npos) << c.what << ": " << error;
        }
    }

    // Within the limit but not what the selector takes: nothing is decoded,
    // not even the malformed value that follows.
    std::string error;
    auto m = Message::decode(callBody("echo:", 50, { 0x7f }, 50), error, limits);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->selector, "echo:");
    EXPECT_EQ(m->argumentCount, 50u);
    EXPECT_TRUE(m->arguments.empty());
    m = Message::decode(callBody("echo:", 1, { 0x01 }, 1), error, limits);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->argumentCount, 1u);
    ASSERT_EQ(m->arguments.size(), 1u);
}

// The frame of the largest size, all empty strings: decoding it must not
// claim memory for its 32 M arguments. Bounded in a child, so a decoder that
// tries fails there rather than exhausting the machine.
TEST(Wire, AFrameOfEmptyStringsClaimsNoMemoryForThem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's reservations do not fit under an address-space limit";
#endif
    size_t count = ((size_t(64) << 20) - 16) / 2;
    std::vector<uint8_t> body = callBody("isReady", count, { 0x06, 0x00 }, count);
    ASSERT_LE(body.size(), WireLimits().maxMessageBytes);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit limit;
        ::getrlimit(RLIMIT_AS, &limit);
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        limit.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        try {
            std::string error;
            auto m = Message::decode(body, error);
            ::_exit(!m && error.find("too many objects") != std::string::npos ? 0 : 1);
        } catch (const std::bad_alloc&) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the decoder died, signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not refused for its object count, 2: ran out of memory";
}
