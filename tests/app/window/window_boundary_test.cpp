// The boundary around every handler: whatever leaves a handler reaches the error box with its
// message, and the window goes on with the state the handler left.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

#include "app/main_window.h"
#include "platform/errors.h"
#include "window_test_support.h"

using namespace wirolit;
using namespace wirolit::testing;

// Runs code through the window's handler boundary and checks two things afterwards: what the error
// box was given, and which changes made before the error are still there. The first test throws
// chosen values straight through RunHandler; the others type bad numbers and click the real
// buttons. A form is built before each test row and dropped after it, and its boxes go into the
// shared recorder, where the tests count them. The metatype declaration lets a data row carry the
// throwing function itself as a column.
Q_DECLARE_METATYPE(std::function<void()>)

class WindowBoundaryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm1> form_;
    // Collects the boxes in place of modal ones, which would hold a test up until someone closed
    // them.
    BoxRecorder recorder_;

  private slots:
    void init() {
        form_ = ShowFormRecordingBoxes(recorder_);
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    void cleanup() { form_.reset(); }

    void WhateverLeavesAHandlerReachesTheBox_data() {
        QTest::addColumn<std::function<void()>>("handler");
        QTest::addColumn<QString>("text");
        QTest::newRow("conversion error")
            << std::function<void()>([] { throw EConvertError::InvalidFloat("2.5"); })
            << QStringLiteral("'2.5' is not a valid floating point value.");
        QTest::newRow("zero division") << std::function<void()>([] { throw EZeroDivide(); })
                                       << QStringLiteral("Floating point division by zero.");
        // This text is shown as it stands, with no full stop added after the closing parenthesis,
        // unlike the plain text of the runtime_error row.
        QTest::newRow("message ending in a parenthesis")
            << std::function<void()>([] { throw EInvalidGraphic("Picture too wide (2)"); })
            << QStringLiteral("Picture too wide (2)");
        QTest::newRow("memory ran out") << std::function<void()>([] { throw std::bad_alloc(); })
                                        << QStringLiteral("Out of memory.");
        QTest::newRow("another library's exception")
            << std::function<void()>([] { throw std::runtime_error("vector too long"); })
            << QStringLiteral("vector too long.");
        // A thrown int carries no message, so a fixed text has to stand in.
        QTest::newRow("not an exception at all")
            << std::function<void()>([] { throw 42; }) << QStringLiteral("Unknown error.");
    }
    void WhateverLeavesAHandlerReachesTheBox() {
        QFETCH(std::function<void()>, handler);
        QFETCH(QString, text);
        // The text set before the throw must survive and the one after it must not, so Edit3 shows
        // both that nothing is rolled back and that the handler was really left at the throw.
        form_->RunHandler([&] {
            form_->Edit3->setText(QStringLiteral("changed before the error"));
            handler();
            form_->Edit3->setText(QStringLiteral("never reached"));
        });
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text, text);
        QCOMPARE(recorder_.boxes[0].caption, QStringLiteral("Window_boundary_test"));
        QCOMPARE(form_->Edit3->text(), QStringLiteral("changed before the error"));

        // The window carries on: the next handler runs normally and shows no box.
        QTest::mouseClick(form_->RadioButton3, Qt::LeftButton);
        // The kind is taken over by Button4, so the radio button has to be clicked first.
        QTest::mouseClick(form_->Button4, Qt::LeftButton);
        QCOMPARE(form_->State().AxisKind, akHorizontal);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
    }

    void AHandlerErrorFromTheCoreIsShownAndItsFirstStepsStand() {
        form_->RadioButton4->setChecked(true);
        form_->Edit4->setText(QStringLiteral("abc"));
        QTest::mouseClick(form_->Button4, Qt::LeftButton);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text,
                 QStringLiteral("'abc' is not a valid floating point value."));
        // The kind is stored before the angle is converted, so it has already changed to oblique
        // when "abc" fails, while the angle keeps its 0.
        QCOMPARE(form_->State().AxisKind, akOblique);
        QCOMPARE(form_->State().AxisAngle, 0.0L);

        form_->Edit4->setText(QStringLiteral("2,5"));
        QTest::mouseClick(form_->Button4, Qt::LeftButton);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(form_->State().AxisAngle, 2.5L);
    }

    // Mass is converted and stored before the reference length is looked at. 1e4999 is too large
    // even for an 80-bit long double, which ends near 1.2e4932, so it is refused as text. 1e400
    // converts, but does not fit a double, which ends near 1.8e308, so it fails at the store and
    // the old mass of 2.5 stays.
    void AnErrorAtTheSecondNumberKeepsTheFirst() {
        form_->Edit1->setText(QStringLiteral("  2,5  "));
        form_->Edit2->setText(QStringLiteral("1e4999"));
        QTest::mouseClick(form_->Button3, Qt::LeftButton);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text,
                 QStringLiteral("'1e4999' is not a valid floating point value."));
        QCOMPARE(form_->State().Mass, 2.5);
        QCOMPARE(form_->State().ReferenceLength, 0.0);
        QCOMPARE(form_->Edit3->text(), QString());

        // A number beyond the double range overflows as it is stored.
        form_->Edit1->setText(QStringLiteral("1e400"));
        QTest::mouseClick(form_->Button3, Qt::LeftButton);
        QCOMPARE(recorder_.boxes.size(), std::size_t{2});
        QCOMPARE(recorder_.boxes[1].text, QStringLiteral("Floating point overflow."));
        QCOMPARE(form_->State().Mass, 2.5);
    }
};

QTEST_MAIN(WindowBoundaryTest)
#include "window_boundary_test.moc"
