#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/table_map.h"

namespace tevra {

enum class TagKind { Chk, ChkN, Cbo, Lng, Other };

// The binding a control's tag names: "&Haddr,bit,length,kind[,anything...]".
struct FieldTag {
    std::int16_t address = 0;
    std::uint8_t bit = 0;
    std::uint8_t length = 0;
    std::string kind;  // compared case-sensitively

    TagKind kindValue() const;
};

// Nothing is bound when the tag has fewer than four items, or when its numbers do not
// read (a tag can come from anywhere, so no item is trusted to be well formed).
std::optional<FieldTag> parseFieldTag(std::string_view tag);

// A check box bound with `kind`: the field value it stores, and whether it shows checked for
// field value f (nullopt: a kind the generic load passes by).
std::uint8_t checkBoxFieldValue(TagKind kind, bool checked);
std::optional<bool> checkBoxShows(TagKind kind, std::uint8_t f);

// The tag that binds `field` with `kind`, e.g. "&H3D,4,1,chkN".
std::string formatFieldTag(const BitField& field, std::string_view kind);

}  // namespace tevra
