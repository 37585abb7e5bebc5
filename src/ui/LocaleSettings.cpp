/*
 * Reduces a locale's decimal point to one ASCII character, with a fallback.
 */
#include "LocaleSettings.h"

#include <QLocale>

char DecimalSeparatorOf(const QLocale& locale)
{
    const QString point = locale.decimalPoint();
    if (point.size() == 1 && point.at(0).unicode() < 0x80) {
        return point.at(0).toLatin1();
    }
    return '.';
}
