#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "table/languages.h"

namespace tevra::test {

// The list index of the built-in language the list names `name` ("Spainish", as it spells it).
inline std::size_t languageNamed(std::string_view name) {
    const auto languages = builtInLanguages();
    for (std::size_t i = 0; i < languages.size(); ++i) {
        if (languages[i].name == name) return i;
    }
    ADD_FAILURE() << "no built-in language named " << name;
    return 0;
}

inline const LanguageSet& languageSetNamed(std::string_view name) {
    return languageSet(languageNamed(name));
}

}  // namespace tevra::test
