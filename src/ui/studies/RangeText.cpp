#include "studies/RangeText.h"

velmora::RangeSyntax WindowSyntax(char separator)
{
    return {separator, separator, true};
}

QString RangeProblem(const velmora::RangeError& problem)
{
    using Kind = velmora::RangeError::Kind;
    if (problem.kind() == Kind::Malformed) {
        return QStringLiteral("give the values as a list (0.6, 0.8, 1.0) or as FROM:TO:COUNT (0.6:1.2:4)");
    }
    const QString detail = QString::fromStdString(problem.detail());
    return problem.kind() == Kind::NotANumber || problem.kind() == Kind::BadCount
               ? detail + QStringLiteral(" in FROM:TO:COUNT")
               : detail;
}
