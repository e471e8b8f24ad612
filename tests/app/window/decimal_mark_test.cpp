// The decimal mark of the regional settings, in a process whose settings the test run chooses
// (WIROLIT_EXPECTED_DECIMAL_MARK names the mark they should give).
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/main_window.h"
#include "numbers/decimal_mark.h"
#include "window_test_support.h"

using namespace wirolit;
using namespace wirolit::testing;

// Reads the decimal mark from the regional settings, compares it with the mark the environment
// names, and follows it into the window. There a number typed with the mark is accepted, one with
// the other mark gives an error box, and a locale change replaces the mark. initTestCase fills
// both shared strings first; when it fails, Qt Test skips the test functions, so none of them runs
// with an empty mark.
class DecimalMarkTest : public QObject {
    Q_OBJECT

    std::string expected_;
    std::string other_;

  private slots:
    void initTestCase() {
        expected_ = qgetenv("WIROLIT_EXPECTED_DECIMAL_MARK").toStdString();
        QVERIFY(expected_ == "," || expected_ == ".");
        // The mark that does not belong to the settings: "." when "," is expected and "," when "."
        // is.
        other_ = std::string(1, expected_ == "," ? '.' : ',');
    }

    void TheMarkComesFromTheRegionalSettings() { QCOMPARE(ReadDecimalMark(), expected_); }

    void ALocalesMarkIsTheFirstCharacterOfItsSeparator() {
        QCOMPARE(DecimalMarkOf(QLocale(QLocale::Polish, QLocale::Poland)), std::string(","));
        QCOMPARE(DecimalMarkOf(QLocale(QLocale::English, QLocale::UnitedStates)), std::string("."));
        // Compared with the separator Qt itself gives for this locale, so the check does not
        // depend on which character that is.
        QCOMPARE(DecimalMarkOf(QLocale(QLocale::Arabic, QLocale::Egypt)),
                 QLocale(QLocale::Arabic, QLocale::Egypt).decimalPoint().toStdString());
    }

    void TheWindowReadsAndWritesNumbersWithTheMark() {
        BoxRecorder recorder;
        TForm1 form(ReadDecimalMark());
        form.SetErrorBoxPresenter(recorder.Presenter());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.RadioButton4->setChecked(true);

        const QString typed = QString::fromStdString("2" + expected_ + "5");
        form.Edit4->setText(typed);
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        // No box so far, so the single box counted below can come only from the second click.
        QVERIFY(recorder.boxes.empty());
        QCOMPARE(form.State().AxisAngle, 2.5L);

        const QString foreign = QString::fromStdString("2" + other_ + "5");
        form.Edit4->setText(foreign);
        QTest::mouseClick(form.Button4, Qt::LeftButton);
        QCOMPARE(recorder.boxes.size(), std::size_t{1});
        QCOMPARE(recorder.boxes[0].text,
                 QStringLiteral("'%1' is not a valid floating point value.").arg(foreign));
    }

    // Only the mark changes: the texts already in the fields stay as they were typed.
    void TheMarkIsReadAgainWhenTheSettingsChange() {
        // Starts with the wrong mark; a window already holding the expected one would pass even if
        // the event were ignored.
        TForm1 form(other_);
        QCOMPARE(form.DecimalMark(), other_);
        const QString typed = QString::fromStdString("2" + other_ + "5");
        form.Edit1->setText(typed);
        form.Edit3->setText(typed);
        QEvent notice(QEvent::LocaleChange);
        // sendEvent delivers before it returns, so the new mark can be checked at once.
        QApplication::sendEvent(qApp, &notice);
        QCOMPARE(form.DecimalMark(), expected_);
        QCOMPARE(form.Edit1->text(), typed);
        QCOMPARE(form.Edit3->text(), typed);
        QCOMPARE(form.Edit2->text(), QStringLiteral("1"));
        QCOMPARE(form.Edit4->text(), QStringLiteral("45"));
    }
};

QTEST_MAIN(DecimalMarkTest)
#include "decimal_mark_test.moc"
