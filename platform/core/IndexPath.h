#pragma once
// IndexPath: a list of positions from the root of a tree, the first among
// the top-level objects, each further one among the children of the object
// before. Immutable; ordered position by position, a path before every path
// it is a prefix of.

#include "platform/core/Object.h"

#include <cstddef>
#include <initializer_list>
#include <span>
#include <vector>

namespace platform {

class IndexPath : public Object {
public:
    IndexPath() = default;
    explicit IndexPath(std::vector<size_t> indexes)
        : m_indexes(std::move(indexes))
    {
    }
    static Ref<IndexPath> indexPathWithIndex(size_t index) { return make<IndexPath>(std::vector<size_t> { index }); }
    static Ref<IndexPath> indexPathWithIndexes(std::span<const size_t> indexes);
    static Ref<IndexPath> indexPathWithIndexes(std::initializer_list<size_t> indexes);

    size_t length() const { return m_indexes.size(); }
    // NotFound past the end, as the platform answers.
    size_t indexAtPosition(size_t position) const;
    const std::vector<size_t>& indexes() const { return m_indexes; }

    Ref<IndexPath> indexPathByAddingIndex(size_t index) const;
    // The empty path for a path of length 0 or 1.
    Ref<IndexPath> indexPathByRemovingLastIndex() const;

    // -1, 0 or 1.
    int compare(const IndexPath& other) const;

    bool isEqual(const Object* other) const override;
    size_t hash() const override;
    // "{length = 2, path = 0 - 1}"
    Ref<String> description() const override;
    void appendDescription(std::u16string& out, int indent) const override;

private:
    std::vector<size_t> m_indexes;
};

} // namespace platform
