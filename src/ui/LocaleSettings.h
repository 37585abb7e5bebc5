#pragma once

class QLocale;

// The decimal separator of a locale as the core uses it: its one-byte separator,
// or '.' when the locale's separator is not a single ASCII character.
char DecimalSeparatorOf(const QLocale& locale);
