/*
 * Writes figures as text, picking plain decimals or exponent form by the size of the value; the
 * overloads for optional values hand a present one to the plain overload.
 */
#include "Figures.h"

#include <cmath>

namespace {

const QString Absent = QStringLiteral("–");

}  // namespace

QString Significant(double value, int digits)
{
    if (!std::isfinite(value)) {
        return QString::number(value);
    }
    if (value == 0.0) {
        return QStringLiteral("0");
    }
    const double size = std::fabs(value);
    if (size < 1e-4 || size >= 1e9) {
        return QString::number(value, 'g', digits);
    }
    // Decimals enough for the digits asked for after the leading one.
    const int lead = static_cast<int>(std::floor(std::log10(size)));
    // With 4 digits, 0.01234 has lead -2 and gets 5 decimals; 12345 has lead 4, and max() keeps
    // its decimals at 0.
    const int decimals = std::max(0, digits - 1 - lead);
    QString text = QString::number(value, 'f', decimals);
    // Without a point the zeros count: 1200 must not become 12.
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0'))) {
            text.chop(1);
        }
        if (text.endsWith(QLatin1Char('.'))) {
            text.chop(1);
        }
    }
    if (text == QStringLiteral("-0")) {
        return QStringLiteral("0");
    }
    return text;
}

QString Significant(const std::optional<double>& value, int digits)
{
    return value ? Significant(*value, digits) : Absent;
}

QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

QString Fixed(const std::optional<double>& value, int decimals)
{
    return value ? Fixed(*value, decimals) : Absent;
}

QString Ratio(double value)
{
    // Zero stays 0.0000, while 0.00012345 reads 0.000123.
    return value != 0.0 && value < 0.001 ? QString::number(value, 'g', 3) : Fixed(value, 4);
}

QString Ratio(const std::optional<double>& value)
{
    return value ? Ratio(*value) : Absent;
}
