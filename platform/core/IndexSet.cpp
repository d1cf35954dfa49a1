/*
 * Stores a set of integers as half-open [location, end) ranges and answers queries by binary
 * search over them, so the cost follows the number of ranges, not of indexes. Adding and removing
 * go through addRange and removeRange, which restore sorted, non-touching ranges and keep m_count
 * in step. Queries, equality and hash rely on that one canonical form. Iterators read the live
 * range vector, so the set must not change while one is in use.
 */
#include "platform/core/IndexSet.h"

#include "platform/core/Exception.h"

#include <algorithm>
#include <string>

namespace platform {

namespace {

// The first range that ends after index (holds it or lies above it).
std::vector<Range>::const_iterator firstEndingAfter(const std::vector<Range>& ranges, size_t index)
{
    // Ends ascend along with starts because the ranges are disjoint, which makes this search
    // valid. For [1,3) and [5,6), index 2 gives the first range and index 3 the second.
    return std::upper_bound(ranges.begin(), ranges.end(), index, [](size_t i, const Range& r) { return i < r.end(); });
}

} // namespace

// Index 0 in the past-the-end state matches what operator++ leaves after the last range, so a
// finished iterator equals end().
IndexSet::Iterator::Iterator(const std::vector<Range>* ranges, size_t range)
    : m_ranges(ranges)
    , m_range(range)
    , m_index(range < ranges->size() ? (*ranges)[range].location : 0)
{
}

IndexSet::Iterator& IndexSet::Iterator::operator++()
{
    // Must not run on end(), as it reads the current range. Over [1,3) and [5,6) the index goes 1,
    // 2, then reaches 3 and jumps to 5.
    if (++m_index == (*m_ranges)[m_range].end()) {
        ++m_range;
        m_index = m_range < m_ranges->size() ? (*m_ranges)[m_range].location : 0;
    }
    return *this;
}

void IndexSet::checkRange(Range range)
{
    // Written as a subtraction because location + length could wrap. A range ending exactly at
    // NotFound passes, since its last index is NotFound - 1.
    if (range.length > NotFound - range.location)
        Exception::raise(NSRangeException, "index set range reaches past the largest index");
}

Ref<IndexSet> IndexSet::indexSetWithIndex(size_t index)
{
    return indexSetWithIndexesInRange({ index, 1 });
}

Ref<IndexSet> IndexSet::indexSetWithIndexesInRange(Range range)
{
    auto set = make<IndexSet>();
    set->addRange(range);
    return set;
}

Ref<IndexSet> IndexSet::indexSetWithIndexes(std::initializer_list<size_t> indexes)
{
    auto set = make<IndexSet>();
    for (size_t i : indexes)
        set->addRange({ i, 1 });
    return set;
}

void IndexSet::addRange(Range range)
{
    // Checked before m_ranges or m_count is touched, so a rejected range leaves the set unchanged.
    checkRange(range);
    if (range.length == 0)
        return;
    size_t start = range.location, end = range.end();
    // Merge with every range that overlaps or touches [start, end).
    auto first = std::lower_bound(m_ranges.begin(), m_ranges.end(), start, [](const Range& r, size_t v) { return r.end() < v; });
    auto last = first;
    // With [1,3) and [5,6) stored, adding [3,5) touches both: start becomes 1, end 6, and the
    // count goes from 3 to 0 and then to 5. The <= also joins ranges that merely touch, which
    // keeps the stored ones non-adjacent.
    for (; last != m_ranges.end() && last->location <= end; ++last) {
        start = std::min(start, last->location);
        end = std::max(end, last->end());
        m_count -= last->length;
    }
    first = m_ranges.erase(first, last);
    m_ranges.insert(first, Range { start, end - start });
    m_count += end - start;
}

void IndexSet::removeRange(Range range)
{
    checkRange(range);
    if (range.length == 0)
        return;
    size_t start = range.location, end = range.end();
    // The helper returns a const iterator; its offset gives a mutable one at the same place.
    auto first = m_ranges.begin() + (firstEndingAfter(m_ranges, start) - m_ranges.cbegin());
    auto last = first;
    std::vector<Range> kept;
    // Each overlapped range is dropped whole and its parts outside [start, end) are saved. Taking
    // [3,5) out of [0,10) keeps [0,3) and [5,10), and the count goes 10, 0, 8.
    for (; last != m_ranges.end() && last->location < end; ++last) {
        m_count -= last->length;
        if (last->location < start)
            kept.push_back({ last->location, start - last->location });
        if (last->end() > end)
            kept.push_back({ end, last->end() - end });
    }
    for (const Range& r : kept)
        m_count += r.length;
    first = m_ranges.erase(first, last);
    // At most two pieces survive, one on each side of the gap and already ascending, so inserting
    // them here keeps the order.
    m_ranges.insert(first, kept.begin(), kept.end());
}

bool IndexSet::containsIndex(size_t index) const
{
    auto it = firstEndingAfter(m_ranges, index);
    return it != m_ranges.end() && it->location <= index;
}

bool IndexSet::containsIndexesInRange(Range range) const
{
    if (range.length == 0 || range.length > NotFound - range.location)
        return false;
    // Stored ranges never touch, so a contiguous run is wholly in the set only if a single stored
    // range covers it.
    auto it = firstEndingAfter(m_ranges, range.location);
    return it != m_ranges.end() && it->location <= range.location && it->end() >= range.end();
}

bool IndexSet::containsIndexes(const IndexSet& other) const
{
    // True when other is empty.
    return std::all_of(other.m_ranges.begin(), other.m_ranges.end(), [&](const Range& r) { return containsIndexesInRange(r); });
}

bool IndexSet::intersectsIndexesInRange(Range range) const
{
    if (range.length == 0 || range.length > NotFound - range.location)
        return false;
    auto it = firstEndingAfter(m_ranges, range.location);
    return it != m_ranges.end() && it->location < range.end();
}

size_t IndexSet::countOfIndexesInRange(Range range) const
{
    // Clamps an overlong range where checkRange would raise, and keeps range.end() from wrapping
    // below.
    if (range.length > NotFound - range.location)
        range.length = NotFound - range.location;
    size_t n = 0;
    // Adds up the overlaps: for [1,3) and [5,6) queried over [2,6), 1 + 1 = 2.
    for (auto it = firstEndingAfter(m_ranges, range.location); it != m_ranges.end() && it->location < range.end(); ++it)
        n += std::min(it->end(), range.end()) - std::max(it->location, range.location);
    return n;
}

size_t IndexSet::indexGreaterThanOrEqualToIndex(size_t index) const
{
    auto it = firstEndingAfter(m_ranges, index);
    if (it == m_ranges.end())
        return NotFound;
    return std::max(it->location, index);
}

size_t IndexSet::indexGreaterThanIndex(size_t index) const
{
    // NotFound - 1 is the largest possible index, so nothing follows it.
    return index >= NotFound - 1 ? NotFound : indexGreaterThanOrEqualToIndex(index + 1);
}

size_t IndexSet::indexLessThanOrEqualToIndex(size_t index) const
{
    // The last range that starts at or below index.
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), index, [](size_t i, const Range& r) { return i < r.location; });
    if (it == m_ranges.begin())
        return NotFound;
    --it;
    // In a gap the range's last index wins: with [1,3) and [5,6), index 4 gives 2.
    return std::min(it->end() - 1, index);
}

size_t IndexSet::indexLessThanIndex(size_t index) const
{
    return index == 0 ? NotFound : indexLessThanOrEqualToIndex(index - 1);
}

Ref<IndexSet> IndexSet::copy() const
{
    auto set = make<IndexSet>();
    set->m_ranges = m_ranges;
    set->m_count = m_count;
    return set;
}

Ref<MutableIndexSet> IndexSet::mutableCopy() const
{
    auto set = make<MutableIndexSet>();
    set->addIndexes(*this);
    return set;
}

bool IndexSet::isEqual(const Object* other) const
{
    // The cast also accepts a MutableIndexSet, so a mutable and an immutable set with the same
    // ranges are equal.
    auto* set = dynamic_cast<const IndexSet*>(other);
    return set && isEqualToIndexSet(*set);
}

size_t IndexSet::hash() const
{
    size_t h = m_count;
    for (const Range& r : m_ranges)
        h = h * 1000003 ^ (r.location * 31 + r.length);
    return h;
}

Ref<String> IndexSet::description() const
{
    std::u16string out;
    appendDescription(out, 0);
    return String::fromUTF16(std::move(out));
}

void IndexSet::appendDescription(std::u16string& out, int) const
{
    std::string text = "[number of indexes: " + std::to_string(m_count) + " (in " + std::to_string(m_ranges.size())
        + (m_ranges.size() == 1 ? " range" : " ranges") + "), indexes: (";
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        if (i)
            text += ' ';
        text += std::to_string(m_ranges[i].location);
        if (m_ranges[i].length > 1)
            text += '-' + std::to_string(m_ranges[i].end() - 1);
    }
    text += ")]";
    out.append(text.begin(), text.end());
}

void MutableIndexSet::addIndexesInRange(Range range) { addRange(range); }

void MutableIndexSet::addIndexes(const IndexSet& other)
{
    // addRange erases and inserts in m_ranges, which would invalidate the loop's iterators if
    // other were this set.
    if (&other == this)
        return;
    for (const Range& r : other.ranges())
        addRange(r);
}

void MutableIndexSet::removeIndex(size_t index)
{
    // An index at or past NotFound cannot be in the set, so it is ignored here instead of raising
    // in checkRange.
    if (index < NotFound)
        removeRange({ index, 1 });
}

void MutableIndexSet::removeIndexesInRange(Range range) { removeRange(range); }

void MutableIndexSet::removeIndexes(const IndexSet& other)
{
    // Clearing gives the same result without editing the vector being looped over.
    if (&other == this) {
        removeAllIndexes();
        return;
    }
    for (const Range& r : other.ranges())
        removeRange(r);
}

void MutableIndexSet::removeAllIndexes()
{
    m_ranges.clear();
    m_count = 0;
}

} // namespace platform
