#pragma once
// IndexSet and MutableIndexSet: a set of unsigned indexes kept as sorted,
// disjoint, non-adjacent ranges, so a set of a billion consecutive indexes is
// one range. Indexes are below NotFound; a range reaching past it raises
// NSRangeException. Iteration is ascending and lazy:
//
//   for (size_t i : *set) ...

#include "platform/core/Object.h"
#include "platform/core/String.h" // Range, NotFound

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace platform {

class MutableIndexSet;

class IndexSet : public Object {
public:
    IndexSet() = default;
    static Ref<IndexSet> indexSet() { return make<IndexSet>(); }
    static Ref<IndexSet> indexSetWithIndex(size_t index);
    static Ref<IndexSet> indexSetWithIndexesInRange(Range range);
    static Ref<IndexSet> indexSetWithIndexes(std::initializer_list<size_t> indexes);

    size_t count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    bool containsIndex(size_t index) const;
    bool containsIndexesInRange(Range range) const;
    bool containsIndexes(const IndexSet& other) const;
    bool intersectsIndexesInRange(Range range) const;
    size_t countOfIndexesInRange(Range range) const;

    // NotFound when there is no such index.
    size_t firstIndex() const { return m_ranges.empty() ? NotFound : m_ranges.front().location; }
    size_t lastIndex() const { return m_ranges.empty() ? NotFound : m_ranges.back().end() - 1; }
    size_t indexGreaterThanIndex(size_t index) const;
    size_t indexGreaterThanOrEqualToIndex(size_t index) const;
    size_t indexLessThanIndex(size_t index) const;
    size_t indexLessThanOrEqualToIndex(size_t index) const;

    // The ranges in ascending order.
    const std::vector<Range>& ranges() const { return m_ranges; }

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = size_t;
        using difference_type = std::ptrdiff_t;
        using pointer = const size_t*;
        using reference = size_t;

        Iterator() = default;
        size_t operator*() const { return m_index; }
        Iterator& operator++();
        Iterator operator++(int)
        {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const { return m_range == other.m_range && m_index == other.m_index; }

    private:
        friend class IndexSet;
        Iterator(const std::vector<Range>* ranges, size_t range);
        const std::vector<Range>* m_ranges = nullptr;
        size_t m_range = 0;
        size_t m_index = 0;
    };
    Iterator begin() const { return Iterator(&m_ranges, 0); }
    Iterator end() const { return Iterator(&m_ranges, m_ranges.size()); }

    Ref<IndexSet> copy() const;
    Ref<MutableIndexSet> mutableCopy() const;
    bool isEqualToIndexSet(const IndexSet& other) const { return m_ranges == other.m_ranges; }

    bool isEqual(const Object* other) const override;
    size_t hash() const override;
    // "[number of indexes: 3 (in 2 ranges), indexes: (1-2 5)]"
    Ref<String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;

protected:
    // Raises NSRangeException for a range that reaches NotFound or wraps.
    static void checkRange(Range range);
    void addRange(Range range);
    void removeRange(Range range);

    std::vector<Range> m_ranges; // sorted, disjoint, non-adjacent, none empty
    size_t m_count = 0;
};

class MutableIndexSet : public IndexSet {
public:
    MutableIndexSet() = default;
    static Ref<MutableIndexSet> indexSet() { return make<MutableIndexSet>(); }

    void addIndex(size_t index) { addIndexesInRange({ index, 1 }); }
    void addIndexesInRange(Range range);
    void addIndexes(const IndexSet& other);
    void removeIndex(size_t index);
    void removeIndexesInRange(Range range);
    void removeIndexes(const IndexSet& other);
    void removeAllIndexes();
};

} // namespace platform
