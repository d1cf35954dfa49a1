/*
 * Exercises the array and dictionary operations on small collections whose elements are mostly
 * dictionaries with a "rank" and a "name". rankedArray builds such an array from integers and
 * ranks turns one back into integers, so an expected order can be written as a plain list. The
 * name tells apart elements of equal rank.
 */
#include "bootstrap/ArrayAdditions.h"
#include "bootstrap/DictionaryAdditions.h"

#include "platform/core/Exception.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace QuoinObj;

namespace {

// An element whose value for "rank" is n (a dictionary answers its entry).
Ref<Object> ranked(int n, const char* name = "")
{
    return Dictionary::of({ { S("rank"), Number::withInt(n) }, { S("name"), S(name) } });
}

// Each element must hold a number under "rank", since the result of the cast is used without a
// check.
std::vector<int> ranks(const Array& array)
{
    std::vector<int> out;
    for (const auto& e : array)
        out.push_back(cast<Number>(e->valueForKey("rank"))->intValue());
    return out;
}

Ref<MutableArray> rankedArray(std::initializer_list<int> values)
{
    auto array = MutableArray::array();
    for (int v : values)
        array->addObject(ranked(v));
    return array;
}

const auto rank = S("rank");

} // namespace

TEST(ArrayAdditions, EmptyArrays)
{
    auto empty = MutableArray::array();
    EXPECT_FALSE(hasObjects(*empty));
    EXPECT_FALSE(firstObject(*empty));
    // Removing from an empty array must do nothing, neither raise nor change the count.
    removeFirstObject(*empty);
    EXPECT_EQ(empty->count(), 0u);
    auto one = rankedArray({ 4, 5 });
    removeFirstObject(*one);
    EXPECT_EQ(ranks(*one), std::vector<int>({ 5 }));
}

TEST(ArrayAdditions, ValuesByKey)
{
    auto a = ranked(1, "a"), b = ranked(2, "b"), c = ranked(1, "c");
    // The string has no value for "rank", and a and c share rank 1, so this one array covers
    // missing, single and repeated values.
    auto array = Array::of({ a, S("no rank"), b, c });

    auto values = arrayWithValuesForKey(*array, *rank);
    ASSERT_EQ(values->count(), 4u);
    // The element without a rank leaves a null object in its place, so values and elements keep
    // matching indexes: b's 2 is still at index 2.
    EXPECT_TRUE(isNull(values->objectAtIndex(1).get()));
    EXPECT_EQ(cast<Number>(values->objectAtIndex(2))->intValue(), 2);

    // Both a and c match; the single lookup must give the earlier one, and the plural lookup below
    // must give both in array order.
    EXPECT_EQ(objectWithValue_forKey(*array, Number::withInt(1), *rank), a);
    auto both = objectsWithValue_forKey(*array, Number::withInt(1), *rank);
    ASSERT_EQ(both->count(), 2u);
    EXPECT_EQ(both->objectAtIndex(0), a);
    EXPECT_EQ(both->objectAtIndex(1), c);
    EXPECT_FALSE(objectWithValue_forKey(*array, nullptr, *rank)) << "a missing value never matches";
    EXPECT_EQ(objectsWithValue_forKey(*array, Number::withInt(9), *rank)->count(), 0u);

    auto sorted = sortedArrayOnKey(*rankedArray({ 3, 1, 2 }), *rank);
    EXPECT_EQ(ranks(*sorted), std::vector<int>({ 1, 2, 3 }));
    // The left operand has no rank here, and the comparison must answer 0 instead of failing.
    EXPECT_EQ(sortfn(S("x"), ranked(1), *rank), 0) << "no value on the left is the same";
}

TEST(ArrayAdditions, SubarrayByIndexes)
{
    auto array = rankedArray({ 10, 11, 12, 13 });
    // The indexes are given as 3, 0, 2, but the elements come out in ascending index order: 10,
    // 12, 13.
    EXPECT_EQ(ranks(*subarrayWithIndexSet(*array, *IndexSet::indexSetWithIndexes({ 3, 0, 2 }))), std::vector<int>({ 10, 12, 13 }));
    try {
        // Four elements have indexes 0 to 3, so 4 is the first one out of range.
        subarrayWithIndexSet(*array, *IndexSet::indexSetWithIndex(4));
        FAIL() << "an index past the end raises";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), NSRangeException);
    }
}

TEST(ArrayAdditions, DebugDescriptionShortensPast20)
{
    auto twenty = MutableArray::array();
    for (int i = 0; i < 20; ++i)
        twenty->addObject(Number::withInt(i));
    // Twenty items is the largest count still described in full.
    EXPECT_EQ(debugDescription(*twenty)->utf8(), twenty->description()->utf8());

    auto more = twenty->mutableCopy();
    more->addObject(Number::withInt(20));
    // With 21 items the text shows the first twenty and then the total count, not the number left
    // out.
    EXPECT_EQ(debugDescription(*more)->utf8(), twenty->description()->utf8() + " [... 21 items]");
}

TEST(ArrayAdditions, AddAndRemoveOnlyWhereNeeded)
{
    auto array = MutableArray::array();
    EXPECT_TRUE(addObjectIfNotPresent(*array, S("x")));
    // This S("x") must be recognised by equality with the one already added, so the array keeps a
    // single "x".
    EXPECT_FALSE(addObjectIfNotPresent(*array, S("x"))) << "equal, not identical";
    array->addObject(S("y"));
    array->addObject(S("x"));
    // The array is now x, y, x. One call removes both equal elements, which is why a single item
    // remains and the next call finds nothing.
    EXPECT_TRUE(removeObjectIfPresent(*array, S("x")));
    ASSERT_EQ(array->count(), 1u);
    EXPECT_FALSE(removeObjectIfPresent(*array, S("x")));
    // A missing object raises instead of being reported as not added.
    EXPECT_THROW(addObjectIfNotPresent(*array, nullptr), Exception);
}

TEST(ArrayAdditions, SortedInsertion)
{
    // A rank of 3 is inserted into each array. Ascending and descending expect a sorted array and
    // keep it so; OrderedSame and the unknown ordering 7 both append, as the unsorted 1, 5, 2
    // shows.
    struct Case {
        std::initializer_list<int> before;
        int ordering;
        std::vector<int> after;
    } cases[] = {
        { { 1, 3, 5 }, OrderedAscending, { 1, 3, 3, 5 } },
        { { 5, 3, 1 }, OrderedDescending, { 5, 3, 3, 1 } },
        { { 1, 5, 2 }, OrderedSame, { 1, 5, 2, 3 } },
        { { 1, 2 }, 7, { 1, 2, 3 } },
        { {}, OrderedAscending, { 3 } },
        { { 4, 5 }, OrderedAscending, { 3, 4, 5 } },
    };
    for (const auto& c : cases) {
        // The insertion changes the array, so each case builds its own.
        auto array = rankedArray(c.before);
        auto three = ranked(3, "new");
        insertObject_sortKey_ordering(*array, three, *rank, c.ordering);
        EXPECT_EQ(ranks(*array), c.after) << "ordering " << c.ordering;
    }
    // The element with an equal value goes after the existing ones.
    auto array = rankedArray({ 1, 3, 5 });
    auto three = ranked(3, "new");
    insertObject_sortKey_ordering(*array, three, *rank, OrderedAscending);
    // The old 3 is at index 1, so the new one must land at 2; the ranks alone could not show which
    // of the two came first.
    EXPECT_EQ(array->objectAtIndex(2), three);
    EXPECT_THROW(insertObject_sortKey_ordering(*array, nullptr, *rank, OrderedAscending), Exception);
}

TEST(DictionaryAdditions, AbsentValues)
{
    auto dict = MutableDictionary::dictionary();
    dict->setObject_forKey(S("kept"), "k");
    EXPECT_TRUE(hasObjectForKey(*dict, *S("k")));
    EXPECT_FALSE(hasObjectForKey(*dict, *S("other")));

    // With this setter a missing value leaves the entry as it was.
    setObjectIfNotNil_forKey(*dict, nullptr, S("k"));
    EXPECT_EQ(cast<String>(dict->objectForKey("k"))->utf8(), "kept");
    setObjectIfNotNil_forKey(*dict, S("new"), S("k"));
    EXPECT_EQ(cast<String>(dict->objectForKey("k"))->utf8(), "new");

    setObjectRemoveIfNil_forKey(*dict, S("v"), S("other"));
    EXPECT_TRUE(hasObjectForKey(*dict, *S("other")));
    // The other setter treats a missing value as a removal, so "k" must be gone afterwards.
    setObjectRemoveIfNil_forKey(*dict, nullptr, S("k"));
    EXPECT_FALSE(hasObjectForKey(*dict, *S("k")));
    EXPECT_EQ(debugDescription(*dict)->utf8(), dict->description()->utf8());
}
