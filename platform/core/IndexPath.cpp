/*
 * Keeps a sequence of indexes in m_indexes and compares, hashes and prints it. Adding or removing
 * an index builds a new path and leaves the current one as it was, and equality, order and hash
 * all depend on the position of each index.
 */
#include "platform/core/IndexPath.h"

#include "platform/core/String.h"

#include <algorithm>
#include <string>

namespace platform {

Ref<IndexPath> IndexPath::indexPathWithIndexes(std::span<const size_t> indexes)
{
    return make<IndexPath>(std::vector<size_t>(indexes.begin(), indexes.end()));
}

Ref<IndexPath> IndexPath::indexPathWithIndexes(std::initializer_list<size_t> indexes)
{
    return make<IndexPath>(std::vector<size_t>(indexes));
}

// A position past the end answers NotFound instead of raising.
size_t IndexPath::indexAtPosition(size_t position) const
{
    return position < m_indexes.size() ? m_indexes[position] : NotFound;
}

Ref<IndexPath> IndexPath::indexPathByAddingIndex(size_t index) const
{
    std::vector<size_t> indexes = m_indexes;
    indexes.push_back(index);
    return make<IndexPath>(std::move(indexes));
}

Ref<IndexPath> IndexPath::indexPathByRemovingLastIndex() const
{
    // Removing from an empty path gives an empty path; without this guard, end() - 1 would be
    // invalid there.
    if (m_indexes.size() <= 1)
        return make<IndexPath>();
    return make<IndexPath>(std::vector<size_t>(m_indexes.begin(), m_indexes.end() - 1));
}

int IndexPath::compare(const IndexPath& other) const
{
    // The first differing index decides, and a prefix comes before its extensions: {1, 2} < {1, 2,
    // 0} < {1, 3}.
    auto order = std::lexicographical_compare_three_way(m_indexes.begin(), m_indexes.end(), other.m_indexes.begin(), other.m_indexes.end());
    return order < 0 ? OrderedAscending : order > 0 ? OrderedDescending : OrderedSame;
}

bool IndexPath::isEqual(const Object* other) const
{
    auto* path = dynamic_cast<const IndexPath*>(other);
    return path && path->m_indexes == m_indexes;
}

size_t IndexPath::hash() const
{
    size_t h = m_indexes.size();
    // Multiplication binds before the XOR, and overflow wraps because size_t is unsigned. For {2},
    // h starts at 1 and becomes 1000003 ^ 2 = 1000001.
    for (size_t i : m_indexes)
        h = h * 1000003 ^ i;
    return h;
}

Ref<String> IndexPath::description() const
{
    std::u16string out;
    appendDescription(out, 0);
    return String::fromUTF16(std::move(out));
}

void IndexPath::appendDescription(std::u16string& out, int) const
{
    // The indent is ignored since the text has one line: {1, 4} gives "{length = 2, path = 1 -
    // 4}".
    std::string text = "{length = " + std::to_string(m_indexes.size()) + ", path = ";
    for (size_t i = 0; i < m_indexes.size(); ++i) {
        if (i)
            text += " - ";
        text += std::to_string(m_indexes[i]);
    }
    text += '}';
    out.append(text.begin(), text.end());
}

} // namespace platform
