#pragma once

// The colour scale of every map: perceptually even from dark blue (dry, low) through green
// to yellow (wet, high).

#include <QColor>

// The colour a share 0 ... 1 of the way along the scale.
QColor ScaleColour(double fraction);
