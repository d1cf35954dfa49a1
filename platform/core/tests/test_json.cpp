/*
 * Parses JSON text into the platform's objects and writes it back, then checks that malformed text
 * gives no object and a non-empty error message.
 */
#include "platform/core/Array.h"
#include "platform/core/Dictionary.h"
#include "platform/core/JSON.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(JSON, RoundTripsTheValuesPanelsUse)
{
    const char* text = R"({"kind":"alert","title":"Alert","buttons":["OK",null,null],"n":-2,"x":2.5,"ok":true,"s":"a\"b\\c\n\u00e9"})";
    auto v = cast<Dictionary>(parseJSON(text));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->get<String>("title")->utf8(), "Alert");
    EXPECT_TRUE(isNull(v->get<Array>("buttons")->objectAtIndex(1).get()));
    EXPECT_EQ(v->get<Number>("n")->intValue(), -2);
    EXPECT_TRUE(v->get<Number>("ok")->isBoolean());
    EXPECT_EQ(v->get<String>("s")->utf8(), "a\"b\\c\né");
    // Key order, nulls and the boolean survive; only the escaped é changes, as it is written out
    // directly.
    EXPECT_EQ(toJSON(v.get()), R"({"kind":"alert","title":"Alert","buttons":["OK",null,null],"n":-2,"x":2.5,"ok":true,"s":"a\"b\\c\né"})");
}

TEST(JSON, RejectsBadInputWithAReason)
{
    for (const char* bad : { "", "{", "[1,]", "{\"a\" 1}", "\"\\x\"", "01x", "[1] 2", "\"\xff\"" }) {
        std::string error;
        EXPECT_FALSE(parseJSON(bad, &error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
    // Nesting this deep must be refused without using up the stack.
    std::string deep(100000, '[');
    EXPECT_FALSE(parseJSON(deep));
}
