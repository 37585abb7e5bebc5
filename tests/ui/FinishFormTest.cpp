#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "F_Form.h"

class FinishFormTests : public QObject
{
    Q_OBJECT

private slots:
    void showsTheFinishText();
    void okCloses_data();
    void okCloses();
};

void FinishFormTests::showsTheFinishText()
{
    TFinishForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("FinishForm"));
    QCOMPARE(form.findChild<QLabel*>("Panel1")->text(), QStringLiteral("Calculation is successfully finished !"));
    QCOMPARE(form.findChild<QLabel*>("Label3")->text(), QStringLiteral("Version 1.2"));
    QCOMPARE(form.findChild<QLabel*>("Label1")->text(), QStringLiteral("2008.8.8"));
}

void FinishFormTests::okCloses_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("click on OK") << false;
    QTest::newRow("Enter") << true;
}

void FinishFormTests::okCloses()
{
    QFETCH(bool, byEnter);
    TFinishForm form;
    form.open();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* ok = form.findChild<QPushButton*>("BitBtn1");
    QVERIFY(ok->isDefault());

    if (byEnter) {
        QTest::keyClick(&form, Qt::Key_Return);
    } else {
        QTest::mouseClick(ok, Qt::LeftButton);
    }

    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

QTEST_MAIN(FinishFormTests)
#include "FinishFormTest.moc"
