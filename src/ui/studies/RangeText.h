#pragma once

// How the Studies window writes and reads ranges: numbers with the window's decimal
// separator, blanks around values dropped; a refused range told in the window's words.

#include <QString>

#include "app/Ranges.h"

velmora::RangeSyntax WindowSyntax(char separator);

// The detail of a refused range, for the window names the field itself; a text of the wrong
// shape with the shapes it may take, a range's end or count with its shape.
QString RangeProblem(const velmora::RangeError& problem);
