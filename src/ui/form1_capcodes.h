#pragma once

// What the capcode list of a window shows, for code that reads it without driving the editor.

#include "settings/capcode_types.h"

namespace tevra {

class Form1;

// The types the window's pair selectors hold.
PairTypes pairTypes(const Form1& form);

}  // namespace tevra
