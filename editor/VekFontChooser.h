#pragma once
// The view font: the requested face when it is a fixed-pitch face that can show
// Japanese, else the closest such face, sized so its cell height is nearest the
// requested pixel height.
#include <QFont>

#include "editor/VekTypes.h"

QFont ChooseViewFont(const TVekFont& font);
