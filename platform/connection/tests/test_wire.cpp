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
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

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
    for (int i = 0; i < 200; ++i)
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
