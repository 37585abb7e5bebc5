#pragma once

// How the window writes the figures it shows: at the precision they carry (significant
// digits, not a fixed count of decimals, so that a small exhaust reads 0.0123 and not 0.01),
// with "–" for a figure a run has not got.

#include <optional>

#include <QString>

// The value to `digits` significant digits, trailing zeros dropped, never in exponent form
// between 1e-4 and 1e9, and never "-0".
QString Significant(double value, int digits = 4);
// As Significant, "–" when there is no value.
QString Significant(const std::optional<double>& value, int digits = 4);
// The value with a fixed number of decimals (positions along the oven, in cm, read best so).
QString Fixed(double value, int decimals);
QString Fixed(const std::optional<double>& value, int decimals);
// A weight ratio: four decimals, the small ones near the end of drying in three significant
// digits so that they do not read as zero.
QString Ratio(double value);
QString Ratio(const std::optional<double>& value);
