#pragma once

#include <QIcon>

namespace tevra {

// The programmer's own icon, drawn from resources/tevra.svg at the sizes window systems ask
// for. Null only if the drawing could not be read.
QIcon programIcon();

}  // namespace tevra
