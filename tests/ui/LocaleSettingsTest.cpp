#include <QLocale>
#include <QTest>

#include "LocaleSettings.h"

class LocaleSettingsTests : public QObject
{
    Q_OBJECT

private slots:
    void decimalSeparator_data();
    void decimalSeparator();
};

void LocaleSettingsTests::decimalSeparator_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<char>("separator");
    QTest::newRow("C") << "C" << '.';
    QTest::newRow("English") << "en_US" << '.';
    QTest::newRow("German") << "de_DE" << ',';
    QTest::newRow("Arabic, not one ASCII character") << "ar_EG" << '.';
}

void LocaleSettingsTests::decimalSeparator()
{
    QFETCH(QString, locale);
    QFETCH(char, separator);
    QCOMPARE(DecimalSeparatorOf(QLocale(locale)), separator);
}

QTEST_GUILESS_MAIN(LocaleSettingsTests)
#include "LocaleSettingsTest.moc"
