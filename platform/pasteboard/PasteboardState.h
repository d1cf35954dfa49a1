#pragma once
// The "state" file of one pasteboard folder: its full name, its generation
// and its type list. The file is replaced whole (rename), never edited, so a
// reader always finds one complete version of it.
//
// The generation goes up with every declareTypes. Value files carry the
// generation they were written for in their names ("v.<generation>.<index>"),
// so a value of an earlier list can never be read as one of the current list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::pasteboard {

struct PasteboardState {
    uint64_t generation = 0;
    std::u16string name;
    std::vector<std::u16string> types;

    static constexpr size_t MaxFileLength = 16 << 20;

    std::string serialize() const;
    // none for anything that is not a whole state file.
    static std::optional<PasteboardState> parse(std::string_view bytes);

    // Index of a type in the list, or -1.
    long indexOfType(std::u16string_view type) const;
    std::string valueFileName(size_t index) const;
};

} // namespace platform::pasteboard
