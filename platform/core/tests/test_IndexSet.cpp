/*
 * Checks index sets and index paths through their public calls. The set is first driven by seeded
 * random edits beside a std::set that serves as the model, then by fixed queries whose answers can
 * be worked out by hand, including ranges that reach up to NotFound. Later tests cover the
 * independence of copies, equality with hashing, and the ordering of paths. The tests share no
 * state, so they can run in any order.
 */
#include "platform/core/Exception.h"
#include "platform/core/IndexPath.h"
#include "platform/core/IndexSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

using namespace platform;

namespace {

std::vector<size_t> listOf(const IndexSet& s) { return { s.begin(), s.end() }; }

} // namespace

TEST(IndexSet, AgreesWithAPlainSetUnderRandomEdits)
{
    // Small universe so ranges touch, merge and split often.
    std::mt19937 random(7);
    // The seed is fixed, so a failing step number leads to the same edit on the next run.
    auto set = MutableIndexSet::indexSet();
    std::set<size_t> model;
    for (int step = 0; step < 3000; ++step) {
        // Location is at most 59 and length at most 5, so no index above 63 is touched. Length can
        // be 0, which must leave the set as it was.
        size_t location = random() % 60, length = random() % 6;
        bool add = random() % 2;
        if (add)
            set->addIndexesInRange({ location, length });
        else
            set->removeIndexesInRange({ location, length });
        for (size_t i = location; i < location + length; ++i) {
            if (add)
                model.insert(i);
            else
                model.erase(i);
        }
        // Only the count is compared after an edit, and the assert stops at the first step that
        // differs. The members themselves are compared once, after the last step.
        ASSERT_EQ(set->count(), model.size()) << step;
    }
    EXPECT_EQ(listOf(*set), std::vector<size_t>(model.begin(), model.end()));
    // Stored ranges are sorted, non-empty and never touch.
    const auto& ranges = set->ranges();
    for (size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_GT(ranges[i].length, 0u);
        if (i) {
            // The comparison is strict because neighbours must have been merged: ranges 1-2 and
            // 3-4 would give a location of 3 against an end of 3 and fail here.
            EXPECT_GT(ranges[i].location, ranges[i - 1].end());
        }
    }
    // Probing to 69 goes past the largest possible member, so lookups above the last index are
    // covered too.
    for (size_t probe = 0; probe < 70; ++probe) {
        EXPECT_EQ(set->containsIndex(probe), model.count(probe) == 1) << probe;
        auto above = model.upper_bound(probe);
        EXPECT_EQ(set->indexGreaterThanIndex(probe), above == model.end() ? NotFound : *above) << probe;
        // lower_bound finds the first member not below the probe, so its predecessor is the
        // greatest smaller one. At begin() there is no predecessor, and std::prev must not be
        // called.
        auto below = model.lower_bound(probe);
        EXPECT_EQ(set->indexLessThanIndex(probe), below == model.begin() ? NotFound : *std::prev(below)) << probe;
    }
}

TEST(IndexSet, RangesQueriesAndLimits)
{
    // The input is unsorted; it has to come out as the ranges 1-3, 5 and 9.
    auto set = IndexSet::indexSetWithIndexes({ 5, 1, 2, 9, 3 });
    EXPECT_EQ(listOf(*set), (std::vector<size_t> { 1, 2, 3, 5, 9 }));
    EXPECT_EQ(set->ranges().size(), 3u);
    EXPECT_EQ(set->firstIndex(), 1u);
    EXPECT_EQ(set->lastIndex(), 9u);
    EXPECT_TRUE(set->containsIndexesInRange({ 1, 3 }));
    // A pair is a location and a length, so this one covers 1 to 5, and 4 is missing. Below, { 6,
    // 4 } reaches 9 while { 6, 3 } stops at 8.
    EXPECT_FALSE(set->containsIndexesInRange({ 1, 5 }));
    EXPECT_TRUE(set->intersectsIndexesInRange({ 6, 4 }));
    EXPECT_FALSE(set->intersectsIndexesInRange({ 6, 3 }));
    // Covers 2 to 8, which holds 2, 3 and 5.
    EXPECT_EQ(set->countOfIndexesInRange({ 2, 7 }), 3u);
    EXPECT_TRUE(set->containsIndexes(*IndexSet::indexSetWithIndexes({ 2, 9 })));
    EXPECT_FALSE(set->containsIndexes(*IndexSet::indexSetWithIndexes({ 2, 4 })));
    // 4 lies in a gap, so the "or equal" lookups must move on to a neighbour in either direction.
    EXPECT_EQ(set->indexGreaterThanOrEqualToIndex(4), 5u);
    EXPECT_EQ(set->indexLessThanOrEqualToIndex(4), 3u);
    EXPECT_EQ(set->description()->utf8(), "[number of indexes: 5 (in 3 ranges), indexes: (1-3 5 9)]");

    auto empty = IndexSet::indexSet();
    EXPECT_EQ(empty->firstIndex(), NotFound);
    EXPECT_EQ(empty->lastIndex(), NotFound);
    EXPECT_EQ(empty->begin(), empty->end());
    EXPECT_FALSE(empty->containsIndex(NotFound));

    // One range may hold nearly every index without any work per index.
    auto huge = IndexSet::indexSetWithIndexesInRange({ 0, NotFound });
    EXPECT_EQ(huge->count(), NotFound);
    EXPECT_EQ(huge->lastIndex(), NotFound - 1);
    // This range would end on NotFound itself, which cannot be a member because lookups return it
    // to mean "no index".
    EXPECT_THROW(IndexSet::indexSetWithIndexesInRange({ 1, NotFound }), Exception);
    EXPECT_THROW(IndexSet::indexSetWithIndex(NotFound), Exception);
    auto m = huge->mutableCopy();
    // Removes 10 to NotFound - 11 from the middle. The ten lowest and the ten highest indexes
    // stay, hence the count of 20, and the next index after 9 is NotFound - 10.
    m->removeIndexesInRange({ 10, NotFound - 20 });
    EXPECT_EQ(m->count(), 20u);
    EXPECT_EQ(m->indexGreaterThanIndex(9), NotFound - 10);
}

TEST(IndexSet, CopiesAndEquality)
{
    auto m = MutableIndexSet::indexSet();
    m->addIndexes(*IndexSet::indexSetWithIndexes({ 4, 5, 7 }));
    // The copy must not follow later edits to the mutable set.
    auto frozen = m->copy();
    m->removeIndex(5);
    m->addIndex(6);
    EXPECT_EQ(listOf(*frozen), (std::vector<size_t> { 4, 5, 7 }));
    EXPECT_EQ(listOf(*m), (std::vector<size_t> { 4, 6, 7 }));
    EXPECT_FALSE(frozen->isEqual(m.get()));
    m->removeIndex(6);
    m->addIndex(5);
    // Same members again, reached by a different series of edits and held by a mutable and an
    // immutable set. Equal sets must also hash alike.
    EXPECT_TRUE(frozen->isEqual(m.get()));
    EXPECT_EQ(frozen->hash(), m->hash());
    // The argument is the receiver itself, so the removal has to cope with its input shrinking
    // while it works.
    m->removeIndexes(*m);
    EXPECT_TRUE(m->isEmpty());
}

TEST(IndexPath, PositionsAddingAndOrder)
{
    auto path = IndexPath::indexPathWithIndex(0)->indexPathByAddingIndex(1);
    EXPECT_EQ(path->length(), 2u);
    EXPECT_EQ(path->indexAtPosition(0), 0u);
    EXPECT_EQ(path->indexAtPosition(1), 1u);
    // A position past the end gives NotFound and does not throw.
    EXPECT_EQ(path->indexAtPosition(2), NotFound);
    EXPECT_EQ(path->description()->utf8(), "{length = 2, path = 0 - 1}");
    EXPECT_TRUE(path->isEqual(IndexPath::indexPathWithIndexes({ 0, 1 }).get()));
    EXPECT_EQ(path->hash(), IndexPath::indexPathWithIndexes({ 0, 1 })->hash());
    EXPECT_EQ(path->indexPathByRemovingLastIndex()->length(), 1u);
    EXPECT_EQ(IndexPath::indexPathWithIndex(3)->indexPathByRemovingLastIndex()->length(), 0u);

    // An initializer_list does not own its elements. They live as long as the array below because
    // it is brace-initialised in place; Case objects copied elsewhere would not keep them alive.
    struct Case {
        std::initializer_list<size_t> a, b;
        int result;
    };
    // The first differing position decides before length does: { 1 } comes after { 0, 5 } although
    // it is shorter.
    const Case cases[] = {
        { { 0, 1 }, { 0, 1 }, 0 },
        { { 0, 1 }, { 0, 2 }, -1 },
        { { 1 }, { 0, 5 }, 1 },
        { { 0 }, { 0, 0 }, -1 }, // a prefix comes first
        { {}, { 0 }, -1 },
    };
    for (const auto& c : cases) {
        auto a = IndexPath::indexPathWithIndexes(c.a), b = IndexPath::indexPathWithIndexes(c.b);
        EXPECT_EQ(a->compare(*b), c.result) << a->descriptionUTF8() << " " << b->descriptionUTF8();
        // Swapping the operands must flip the sign, which also pins the results to exactly -1, 0
        // and 1.
        EXPECT_EQ(b->compare(*a), -c.result);
    }
}
