// Hostile files chosen in the dialog after a whole measurement: each is refused with its error
// in the box, and the picture, the mask, the axis, the results and the view stay as they were,
// ready for the next computation.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdint>
#include <memory>

#include "app/main_window.h"
#include "app/open_dialog.h"
#include "app/picture_view.h"
#include "support/bmp_writer.h"
#include "support/jpeg_fixtures.h"
#include "support/png_writer.h"
#include "window_test_support.h"

using namespace wirolit;
using namespace wirolit::testing;

namespace {

// A print stands in for the pixels when two moments are compared. The starting size of -1 by -1
// means that there is no bitmap, so an absent bitmap differs from one that is present but empty.
struct BitmapPrint {
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::uint64_t checksum = 0;
    bool operator==(const BitmapPrint&) const = default;
};

BitmapPrint PrintOf(const std::optional<Bitmap>& bitmap) {
    BitmapPrint print;
    if (!bitmap) return print;
    print.width = bitmap->Width();
    print.height = bitmap->Height();
    // The sum depends on the order of the pixels, not just on their values, and wraps modulo 2^64.
    // The added 1 makes a pixel of value 0 count. Pixels 0, 5 give 1 and then 1000003 + 6 =
    // 1000009; pixels 5, 0 give 6 and then 6000018 + 1 = 6000019.
    for (std::int32_t y = 0; y < bitmap->Height(); ++y)
        for (std::int32_t x = 0; x < bitmap->Width(); ++x)
            print.checksum = print.checksum * 1000003u + bitmap->Pixel(x, y) + 1;
    return print;
}

// The analysis state without its bitmaps, which hold no copies.
struct Numbers {
    std::int32_t ObjectPixelCount, FirstObjectRow, LastObjectRow, AxisX, AxisY;
    Extended AxisAngle;
    bool AwaitingAxisPoint;
    double DisplayScale, Mass, ReferenceLength, Moment, AxisSlope, AxisIntercept;
    TAxisKind AxisKind;
};

// The values are matched to the fields of Numbers by position alone. A new field must be added at
// the same place in both lists, since two swapped doubles, such as Mass and ReferenceLength, would
// still compile.
Numbers NumbersOf(const AnalysisState& s) {
    return {s.ObjectPixelCount, s.FirstObjectRow,    s.LastObjectRow, s.AxisX,   s.AxisY,
            s.AxisAngle,        s.AwaitingAxisPoint, s.DisplayScale,  s.Mass,    s.ReferenceLength,
            s.Moment,           s.AxisSlope,         s.AxisIntercept, s.AxisKind};
}

// Everything of the analysis and the view that a failed load must leave alone.
struct Snapshot {
    BitmapPrint source;
    BitmapPrint mask;
    Numbers numbers;
    QString edit3;
    QSize viewSize;
    // The rendered pixels of Image1, so a change that shows only on the screen is noticed even
    // when the state behind it is equal.
    QImage view;
};

// Taken once after the measurement and once after the refused load. The bitmaps are reduced to
// prints here, while the numbers, text and image are held by value, so the first snapshot does not
// follow later changes of the form.
Snapshot Take(const TForm1& form) {
    Snapshot snapshot;
    snapshot.source = PrintOf(form.State().SourceBitmap);
    snapshot.mask = PrintOf(form.State().MaskBitmap);
    snapshot.numbers = NumbersOf(form.State());
    snapshot.edit3 = form.Edit3->text();
    snapshot.viewSize = form.Image1->size();
    snapshot.view = form.Image1->grab().toImage();
    return snapshot;
}

// The fields are compared one by one so that a failure names the one that changed. A failed check
// returns from this helper, not from the test that called it.
void ExpectSame(const Snapshot& after, const Snapshot& before) {
    QVERIFY(after.source == before.source);
    QVERIFY(after.mask == before.mask);
    const Numbers& a = after.numbers;
    const Numbers& b = before.numbers;
    QCOMPARE(a.ObjectPixelCount, b.ObjectPixelCount);
    QCOMPARE(a.FirstObjectRow, b.FirstObjectRow);
    QCOMPARE(a.LastObjectRow, b.LastObjectRow);
    QCOMPARE(a.AxisX, b.AxisX);
    QCOMPARE(a.AxisY, b.AxisY);
    // The angle is compared exactly with ==, while QCOMPARE on the doubles below accepts a tiny
    // relative difference.
    QVERIFY(a.AxisAngle == b.AxisAngle);
    QCOMPARE(a.AwaitingAxisPoint, b.AwaitingAxisPoint);
    QCOMPARE(a.DisplayScale, b.DisplayScale);
    QCOMPARE(a.Mass, b.Mass);
    QCOMPARE(a.ReferenceLength, b.ReferenceLength);
    QCOMPARE(a.Moment, b.Moment);
    QCOMPARE(a.AxisSlope, b.AxisSlope);
    QCOMPARE(a.AxisIntercept, b.AxisIntercept);
    QCOMPARE(a.AxisKind, b.AxisKind);
    QCOMPARE(after.edit3, before.edit3);
    QCOMPARE(after.viewSize, before.viewSize);
    QCOMPARE(after.view, before.view);
}

// The length is passed along with the pointer because these files contain zero bytes, which would
// otherwise end the data early. The result is a copy and does not depend on the vector's lifetime.
QByteArray ToQBytes(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

// Gives the offset of the first 0xFF byte followed by the code. The search starts at 2, past the
// two bytes that open a JPEG, so 0 can mean "not found" without being mistaken for a match. The
// bound i + 1 keeps the second read inside the data, also for an empty one.
std::size_t MarkerAt(const Bytes& jpeg, std::uint8_t code) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    return 0;
}

}  // namespace

class WindowHostileFilesTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TForm1> form_;
    BoxRecorder recorder_;

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    void Write(const char* name, const Bytes& bytes) { WriteBytes(Path(name), ToQBytes(bytes)); }
    void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  private slots:
    // Runs once, before any row, so all rows share these files and none of them may alter a file
    // that another row reads. Rows that need a file to disappear make their own copy of
    // square.bmp.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        WriteBmp24(Path("square.bmp"), 4, 4, Square);

        BmpRecipe huge;
        huge.width = 65535;
        huge.height = 65535;
        huge.pixels.assign(6, 0xFF);
        Write("huge.bmp", EncodeBmp(huge));
        // The 60 bytes are a file header of 14, an info header of 40 and 6 bytes of pixels,
        // against 65535 * 65535 = 4294836225 pixels announced. The check makes sure that the
        // writer has not filled up the missing data.
        QCOMPARE(QFile(Path("huge.bmp")).size(), qint64{60});

        // A small bitmap with a palette, from which the next three files are made. Each changes or
        // cuts one thing only, so the expected message has a single cause.
        BmpRecipe small;
        small.width = 2;
        small.height = 2;
        small.bits = 8;
        small.palette = {clRed, clLime};
        small.pixels = PaddedRows({{0, 1}, {1, 0}});
        BmpRecipe planes = small;
        planes.planes = 2;
        Write("planes.bmp", EncodeBmp(planes));
        BmpRecipe colours = small;
        // This is 2147483649, one more than 2^31; read as a signed 32-bit number it would be
        // negative.
        colours.coloursUsed = 0x80000001u;
        Write("colours.bmp", EncodeBmp(colours));
        const Bytes whole = EncodeBmp(small);
        // The 30 bytes hold the whole file header of 14 and only 16 of the 40 bytes of the info
        // header.
        Write("cut.bmp", Bytes(whole.begin(), whole.begin() + 30));

        Write("empty.jpg", {});
        // The start marker is followed at once by the end marker: the markers are valid, but no
        // frame gives a size.
        Write("noframe.jpg", {0xFF, 0xD8, 0xFF, 0xD9});
        ScratchFolder scratch;
        Bytes jpeg = ReadBytes(EncodeWithCjpeg(scratch, "small", TexturedPicture(16, 16), ""));
        const std::size_t frame = MarkerAt(jpeg, 0xC0);
        // Without this check a marker that was not found would give offset 0, and the loop would
        // overwrite bytes near the start of the file.
        QVERIFY(frame != 0);
        // In a frame header the marker takes 2 bytes, the length 2 and the precision 1, so the
        // height is at +5 and the width at +7, each with its high byte first: 0xFD * 256 + 0xE8 =
        // 64768 + 232 = 65000. The compressed data stays that of 16 x 16.
        for (const std::size_t at : {frame + 5, frame + 7}) {
            jpeg[at] = 0xFD;  // 65000
            jpeg[at + 1] = 0xE8;
        }
        Write("huge.jpg", jpeg);
        WriteWithCompressor(Path("two.jpg").toStdString(),
                            {8, 8, 2, JCS_UNKNOWN, JCS_UNKNOWN, false, 90, [](int x, int y, int c) {
                                 // The largest sample is 7 * 30 + 7 + 1 = 218, so the cast to a
                                 // byte loses nothing.
                                 return static_cast<std::uint8_t>(x * 30 + y + c);
                             }});
        PngRecipe png;
        png.colourType = 0;
        png.samples = PngPatternSamples(png);
        // Small image data chunks give the picture more than one of them, so that chunks[2] below
        // is still image data and the file can be cut after a complete first chunk.
        png.idatBytes = 4;
        const Bytes goodPng = EncodePng(png);
        const std::vector<std::size_t> chunks = PngChunkOffsets(goodPng);
        // A chunk starts with 4 bytes of length and 4 of type. Six bytes past its start the file
        // ends in the middle of the type, after a header and a first data chunk that are whole.
        Write("cut.png", Bytes(goodPng.begin(), goodPng.begin() + chunks[2] + 6));
        Bytes damagedPng = goodPng;
        damagedPng[chunks[2] - 1] ^= 0x10;  // the first image data chunk's checksum
        Write("damaged.png", damagedPng);
        std::vector<PngChunk> hugePng = PngChunks(png);
        hugePng[0].data = PngHeaderData(65535, 65535, 8, 0, false);
        Write("huge.png", EncodePng(hugePng));
        WritePnm(scratch.File("small.ppm"), TexturedPicture(16, 16));
        QCOMPARE(Run("cwebp -quiet '" + scratch.File("small.ppm") + "' -o '" +
                     scratch.File("small.webp") + "'"),
                 0);
        const Bytes webp = ReadBytes(scratch.File("small.webp"));
        Write("cut.webp",
              Bytes(webp.begin(), webp.begin() + static_cast<std::ptrdiff_t>(webp.size() / 2)));
        // The memory file of a process opens, but its first bytes cannot be read, even by the
        // superuser.
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), Path("unreadable.bmp")));
        QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), Path("unreadable.jpg")));
    }
    void init() {
        form_ = ShowFormRecordingBoxes(recorder_);
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }
    // The form goes while the recorder it was given is still alive. Left to the destructor,
    // recorder_ would go first, as members are destroyed in reverse order.
    void cleanup() { form_.reset(); }

    void AHostileFileLeavesTheMeasurementAsItWas_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // What happens to the file after the dialog has accepted it: nothing, removed, or
        // replaced by a folder (which the dialog itself would open instead of choosing).
        QTest::addColumn<int>("change");
        const auto add = [this](const char* row, const char* name, const QString& message,
                                int change = 0) {
            QTest::newRow(row) << Path(name) << message << change;
        };
        add("65535 x 65535 in 60 bytes", "huge.bmp", QStringLiteral("Out of memory."));
        add("two planes", "planes.bmp", QStringLiteral("Bitmap image is not valid."));
        add("colour count past 2^31", "colours.bmp", QStringLiteral("Stream read error."));
        add("cut inside the info header", "cut.bmp", QStringLiteral("Stream read error."));
        add("empty JPEG", "empty.jpg", QStringLiteral("JPEG error #41."));
        add("JPEG without a frame", "noframe.jpg", QStringLiteral("JPEG error #50."));
        add("JPEG of 65000 x 65000", "huge.jpg", QStringLiteral("Out of memory."));
        add("two-component JPEG", "two.jpg",
            QStringLiteral("JPEG image with 2 colour components is not supported."));
        add("PNG cut inside its image data", "cut.png", QStringLiteral("Stream read error."));
        add("PNG with a wrong checksum", "damaged.png",
            QStringLiteral("PNG chunk has a wrong checksum."));
        add("PNG of 65535 x 65535", "huge.png", QStringLiteral("Out of memory."));
        add("WebP cut inside its image data", "cut.webp", QStringLiteral("Stream read error."));
        add("removed between the dialog and the read", "vanish.bmp",
            QStringLiteral("Cannot open file %1.").arg(Path("vanish.bmp")), 1);
        add("replaced by a folder between the dialog and the read", "folder.jpg",
            QStringLiteral("Cannot open file %1.").arg(Path("folder.jpg")), 2);
        add("a bitmap that opens but cannot be read", "unreadable.bmp",
            QStringLiteral("Stream read error."));
        add("a JPEG that opens but cannot be read", "unreadable.jpg",
            QStringLiteral("Stream read error."));
        // Added without the helper, because Path() would look for the name inside the temporary
        // folder. The path has no extension that could tell the format.
        QTest::newRow("a file read by content that opens but cannot be read")
            << QStringLiteral("/proc/self/mem") << QStringLiteral("Stream read error.") << 0;
    }
    // A complete measurement comes first, so that there are results to lose: a form still at its
    // defaults could be reset by the failed load without any difference. The same form then loads
    // the hostile file and computes once more.
    void AHostileFileLeavesTheMeasurementAsItWas() {
        QFETCH(QString, file);
        QFETCH(QString, message);
        QFETCH(int, change);

        LoadThroughDialog(*form_, Path("square.bmp"));
        QVERIFY(recorder_.boxes.empty());
        // The oblique axis is chosen, the object detected and the axis point pressed before the
        // computation. Edit4 is left at its starting 45 degrees, whose tangent is the slope of 1
        // checked below.
        Click(form_->RadioButton4);
        Click(form_->Button4);
        Click(form_->Button2);
        QTest::mousePress(form_->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(97, 194));
        form_->Edit1->setText(QStringLiteral("4"));
        form_->Edit2->setText(QStringLiteral("1"));
        Click(form_->Button3);
        QVERIFY(recorder_.boxes.empty());
        QCOMPARE(form_->Edit3->text(), QStringLiteral("3"));
        QCOMPARE(form_->State().AxisSlope, 1.0);
        const Snapshot before = Take(*form_);

        // The file has to exist while the dialog accepts it, hence the copy. The handler is
        // connected only after square.bmp has been loaded; connected earlier, it would already act
        // on that first choice. It captures by value, so it does not depend on the locals of this
        // function.
        if (change != 0) {
            QVERIFY(QFile::copy(Path("square.bmp"), file));
            QObject::connect(form_->OpenDialog1->Dialog(), &QFileDialog::fileSelected, form_.get(),
                             [file, change] {
                                 QFile::remove(file);
                                 if (change == 2) QDir().mkdir(file);
                             });
        }
        LoadThroughDialog(*form_, file);
        // The size is checked before the first box is read. Since no box had appeared during the
        // measurement, this one belongs to the hostile file.
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(recorder_.boxes[0].text, message);
        ExpectSame(Take(*form_), before);

        // Emptying the result makes sure that the 3 below is computed anew from the kept picture,
        // mask and axis, and is not the old text.
        form_->Edit3->clear();
        Click(form_->Button3);
        QCOMPARE(recorder_.boxes.size(), std::size_t{1});
        QCOMPARE(form_->Edit3->text(), QStringLiteral("3"));
        QCOMPARE(form_->State().Moment, before.numbers.Moment);
    }
};

QTEST_MAIN(WindowHostileFilesTest)
#include "window_hostile_files_test.moc"
