// A control's tag text of any content: a tag that binds names a field inside the table, and
// reading and setting that field stays inside it.
#include <string>
#include <string_view>

#include "fuzz_harness.h"
#include "table/field_tag.h"
#include "table/pager_table.h"

namespace tevra::fuzz {

int fieldTag(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto tag = parseFieldTag(text);
    if (!tag) return 0;
    require(tag->address >= 0 && tag->address <= TableBound, "the address is in the table");
    require(tag->length >= 1 && tag->bit + tag->length <= 8, "the field is inside one byte");
    const BitField field{tag->address, tag->bit, tag->length};
    PagerTable table;
    table.bytes().fill(0);
    const auto all = static_cast<std::uint8_t>((1u << tag->length) - 1);
    field.set(table, all);
    require(field.get(table) == all, "a set field reads back");
    require(
        table[static_cast<std::size_t>(tag->address)] == static_cast<std::uint8_t>(all << tag->bit),
        "only the field's bits change");
    const auto again = parseFieldTag(formatFieldTag(field, "chk"));
    require(again && again->address == tag->address && again->bit == tag->bit &&
                again->length == tag->length,
            "a formatted tag reads back");
    return 0;
}

}  // namespace tevra::fuzz

TEVRA_FUZZ_TARGET(fieldTag)
