// SPDX-License-Identifier: GPL-3.0-or-later
// Saving from the window: the names proposed, and no file replaced without the user's word.
#include <cstring>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <QTreeWidget>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/download.h"
#include "commands/snapshot.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "pictures/picture_formats.h"
#include "pictures/picture_list.h"
#include "pictures/picture_scale.h"
#include "pictures/picture_test_support.h"
#include "pictures/working_file.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "window_fixture.h"

namespace {

// Marker bytes: a file still holding them after a save was not replaced.
const QByteArray OldContent("a file that was there before");

// A file that cannot be opened gives an empty array, so a missing file never compares equal to
// OldContent.
QByteArray Content(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// ASSERT_* in a void helper returns only from the helper; the calling test runs on after a failed
// write.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// A catalogue tag and the colour of the flat JPEG made for it, so a saved file can be traced to
// its row by a pixel.
struct PICTURE {
    std::uint32_t Tag;
    QColor Colour;
};

// Zoom codes 0x20 and 0x80 and above: the whole tag would give 536870930.jpg and a negative name.
const PICTURE ListedPictures[] = {
    { 0x20000012, Qt::red },
    { 0x80000005, Qt::green },
    { 0xFF00ABCD, Qt::blue },
};

// Download fills the link's catalogue, the picture list and the list view as a real download
// would. SelectRow then picks one row for Save.
class SavingTest : public TFormTest {
protected:
    // A finished download of ListedPictures: rows as the catalogue makes them, working files
    // rendered.
    void Download()
    {
        {
            // The catalogue fields are written under CatalogueLock, entries first and the count
            // last. Every entry is reset before the three are set, each with size 40000.
            std::lock_guard guard(Link().CatalogueLock);
            Link().CatalogueEntries = {};
            for (std::size_t i = 0; i < std::size(ListedPictures); ++i)
                Link().CatalogueEntries[i] = { ListedPictures[i].Tag, 40000 };
            Link().CatalogueCount = std::uint16_t(std::size(ListedPictures));
        }
        for (const PICTURE& picture : ListedPictures) {
            // The tag is stored as int32: 0x80000005 and 0xFF00ABCD become negative keys, the case
            // the zoom-code comment above warns of.
            Pictures().PictureList.Append(std::int32_t(picture.Tag), FlatJpeg(picture.Colour));
            // The row texts come from CatalogueRow, so the list shows what the catalogue code
            // itself would name each picture.
            const CATALOGUE_ROW row = CatalogueRow({ picture.Tag, 40000 });
            Form().PictureList().AddRow(QString::fromStdString(row.Name),
                QString::fromStdString(row.Size), QString::fromStdString(row.Zoom));
        }
        State().DownloadDone = true;
        Form().PictureList().Timer2Timer();
        // Clears boxes and dialogs the setup may have raised, so each test counts only its own.
        answerer.Clear();
        // Both buttons are enabled directly so their clicks reach the save handlers.
        Form().SaveBtn->setEnabled(true);
        Form().SaveAllBtn->setEnabled(true);
    }
    // Besides setting the current item, this calls the list's click handler, as a mouse click on
    // the row would.
    void SelectRow(int row)
    {
        Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(row));
        Form().PictureList().ListView1Click();
    }
};

TEST_F(SavingTest, SaveProposesTheNameTheRowShows)
{
    Download();
    // Each name is the tag without its zoom-code byte, padded to eight digits: 0x20000012 gives
    // 0x12 = 18, hence 00000018.jpg; 0xFF00ABCD gives 0xABCD = 43981.
    const char* const names[] = { "00000018.jpg", "00000005.jpg", "00043981.jpg" };
    for (int row = 0; row < int(std::size(ListedPictures)); ++row) {
        SCOPED_TRACE(row);
        SelectRow(row);
        answerer.Clear();
        Form().SaveBtn->click(); // the dialog is cancelled
        ASSERT_EQ(answerer.Dialogs().size(), 1u);
        const QString proposed = QFileInfo(answerer.Dialogs()[0].Proposed).fileName();
        // The proposal must match the row's first column exactly, not merely the expected string.
        EXPECT_EQ(proposed, Form().ListView1->topLevelItem(row)->text(0));
        EXPECT_EQ(proposed.toStdString(), names[row]);
    }
    // Save All names the files itself: it asks for a folder.
    answerer.Clear();
    Form().SaveAllBtn->click();
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].Name, QStringLiteral("SaveAllDialog1"));
}

// Saving over an existing file asks first. The two rounds differ only in the answer to that box.
TEST_F(SavingTest, SaveAsksBeforeItReplacesAFile)
{
    Download();
    SelectRow(0);
    const QString target = SavedPath(QStringLiteral("kept.jpg"));
    WriteFile(target, OldContent);

    // No: nothing is written and the dialog stays open (then it is cancelled).
    answerer.AnswerDialogs({ target });
    // No dialog answer is queued for the reopened dialog, so it is cancelled; hence two dialogs
    // and one box.
    answerer.AnswerBoxes({ IDCANCEL });
    Form().SaveBtn->click();
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_TRUE(answerer.Boxes()[0].Text.contains(QStringLiteral("kept.jpg")));
    EXPECT_EQ(answerer.Dialogs().size(), 2u);
    EXPECT_EQ(Content(target), OldContent);

    // Yes: the picture replaces the file.
    answerer.Clear();
    answerer.AnswerDialogs({ target });
    answerer.AnswerBoxes({ IDYES });
    Form().SaveBtn->click();
    EXPECT_EQ(answerer.Boxes().size(), 1u);
    // (160, 120) is the centre of the 320 x 240 picture. Near allows for JPEG loss; red is row 0's
    // colour.
    EXPECT_TRUE(Near(JpegFile(target).pixel(160, 120), Qt::red));
}

TEST_F(SavingTest, SaveAllAsksOnceAboutFilesThatAreThere)
{
    Download();
    struct Case {
        const char* What;
        // The Answer 0 of "nothing there" is never used, because no box is expected.
        bool OneThere; // 00000018.jpg is in the folder already
        int Answer; // to Save All's question
        bool Replaced; // 00000018.jpg holds the picture afterwards
        bool OthersWritten;
    } const cases[] = {
        { "nothing there", false, 0, true, true },
        { "replace", true, IDYES, true, true },
        { "skip", true, IDNO, false, true },
        { "cancel", true, IDCANCEL, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case uses its own folder named after it, so files left by earlier cases do not
        // count.
        const QString folder = SavedPath(QString::fromUtf8(c.What));
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString there = folder + QStringLiteral("/00000018.jpg");
        if (c.OneThere)
            WriteFile(there, OldContent);
        answerer.Clear();
        answerer.AnswerDialogs({ folder });
        answerer.AnswerBoxes({ c.Answer });
        Form().SaveAllBtn->click();

        if (c.OneThere) {
            ASSERT_EQ(answerer.Boxes().size(), 1u);
            const SEEN_BOX box = answerer.Boxes()[0];
            // The box names the folder in native separators and the count of files already there,
            // 1 here. It offers Replace, Skip and Cancel.
            EXPECT_EQ(box.Text,
                LanguageMessage(TMessage::ReplaceQuestion)
                    .arg(QDir::toNativeSeparators(folder), QStringLiteral("1")));
            EXPECT_TRUE(box.HasCancel);
            EXPECT_TRUE(box.Buttons.contains(LanguageMessage(TMessage::ReplaceAnswer)));
            EXPECT_TRUE(box.Buttons.contains(LanguageMessage(TMessage::SkipAnswer)));
        } else {
            EXPECT_TRUE(answerer.Boxes().empty());
        }
        if (c.Replaced) {
            EXPECT_TRUE(Near(JpegFile(there).pixel(160, 120), Qt::red));
        } else if (c.OneThere) {
            EXPECT_EQ(Content(there), OldContent);
        }
        // 00000018.jpg is listed if it was there or was written. The other two are missing only
        // after Cancel, which stops the whole Save All.
        QStringList expected;
        if (c.OneThere || c.Replaced)
            expected << QStringLiteral("00000018.jpg");
        if (c.OthersWritten)
            expected << QStringLiteral("00000005.jpg") << QStringLiteral("00043981.jpg");
        expected.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
        if (c.OthersWritten) {
            // (9, 9) checks that row 1's file holds its own green picture.
            EXPECT_TRUE(
                Near(JpegFile(folder + QStringLiteral("/00000005.jpg")).pixel(9, 9), Qt::green));
        }
    }
}

TEST_F(SavingTest, ASnapshotProposesTheNextNameNotYetInTheFolder)
{
    Connect();
    TPumpThread pump(Port());
    // The fixed date 2024-12-05 gives names starting "P2024125_", with year, month and day
    // unpadded.
    State().SetSnapshotClock([] { return QDate(2024, 12, 5); });
    Form().CameraBtn->click();
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    struct Case {
        const char* What;
        QStringList There; // in the folder the dialog opens in
        const char* Proposed;
    } const cases[] = {
        { "none there", {}, "P2024125_1.jpg" },
        { "first run's file", { QStringLiteral("P2024125_1.jpg") }, "P2024125_2.jpg" },
        { "two runs' files",
            { QStringLiteral("P2024125_1.jpg"), QStringLiteral("P2024125_2.jpg"),
                QStringLiteral("P2024125_4.jpg") },
            "P2024125_3.jpg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        for (const QString& name : c.There)
            WriteFile(WorkPath(name), OldContent);
        // A new run: the numbers start again.
        Link().SnapshotNumber = 0;
        Pictures().SnapshotList.Clear();
        answerer.Clear();
        answerer.AnswerBoxes({ IDOK }); // save it? yes; then the dialog is cancelled

        ASSERT_NO_FATAL_FAILURE(SnapshotAnsweredWith(PictureMessage(0, FlatJpeg(Qt::cyan))));

        ASSERT_EQ(answerer.Dialogs().size(), 1u);
        EXPECT_EQ(answerer.Dialogs()[0].Name, QStringLiteral("SavePictureDialog1"));
        const QFileInfo proposed(answerer.Dialogs()[0].Proposed);
        EXPECT_EQ(proposed.fileName().toStdString(), c.Proposed);
        EXPECT_EQ(QDir(proposed.absolutePath()), QDir(WorkPath(QStringLiteral("."))));
        // The snapshot itself keeps its number and name.
        EXPECT_EQ(Link().SnapshotNumber.load(), 1);
        EXPECT_EQ(State().SnapshotNameAt(1), "P2024125_1");
        for (const QString& name : c.There)
            EXPECT_EQ(ReadWorkFile(name), OldContent) << name.toStdString();

        Form().Device().Timer1Timer(); // finishes the sequence and restarts the stream
        // Reading the restart message leaves the device streaming again for the next case.
        ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    }
}

// The first bytes of each file type.
std::optional<TPictureFormat> FormatOfContent(const QByteArray& bytes)
{
    // JPEG starts with FF D8, TIFF with "II*\0" or "MM\0*" for its two byte orders, and PNG with
    // 0x89 "PNG". Anything else, including the empty array of a missing file, gives nullopt.
    if (bytes.startsWith("\xFF\xD8"))
        return TPictureFormat::Jpeg;
    // The explicit length 4 is needed because a plain literal would stop at its NUL byte.
    if (bytes.startsWith(QByteArray("II*\0", 4)) || bytes.startsWith(QByteArray("MM\0*", 4)))
        return TPictureFormat::Tiff;
    if (bytes.startsWith("\x89PNG"))
        return TPictureFormat::Png;
    return std::nullopt;
}

// The suffix typed decides the file type written, whatever file type is chosen; without one, the
// file type chosen gives it.
TEST_F(SavingTest, SaveWritesTheFileTypeTypedElseTheOneChosen)
{
    Download();
    SelectRow(0);
    struct Case {
        int Filter; // 1 JPEG, 2 TIFF, 3 PNG
        const char* Typed;
        const char* Written;
        TPictureFormat Format;
    } const cases[] = {
        { 1, "one.jpg", "one.jpg", TPictureFormat::Jpeg },
        { 2, "two.tif", "two.tif", TPictureFormat::Tiff },
        { 1, "scaled.tif", "scaled.tif", TPictureFormat::Tiff },
        { 1, "single.png", "single.png", TPictureFormat::Png },
        { 2, "three.jpg", "three.jpg", TPictureFormat::Jpeg },
        { 3, "five.TIFF", "five.TIFF", TPictureFormat::Tiff },
        { 2, "six.jpeg", "six.jpeg", TPictureFormat::Jpeg },
        { 3, "four", "four.png", TPictureFormat::Png },
        { 2, "seven", "seven.tif", TPictureFormat::Tiff },
        { 1, "notes.bmp", "notes.bmp.jpg", TPictureFormat::Jpeg },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        answerer.Clear();
        answerer.AnswerDialogWithFilter(SavedPath(QString::fromUtf8(c.Typed)), c.Filter);
        Form().SaveBtn->click();
        const QString written = SavedPath(QString::fromUtf8(c.Written));
        EXPECT_EQ(FormatOfContent(Content(written)), c.Format);
        // When the name was changed, nothing may also be written under the typed name.
        if (std::strcmp(c.Typed, c.Written) != 0) {
            EXPECT_FALSE(QFileInfo::exists(SavedPath(QString::fromUtf8(c.Typed))));
        }
    }
}

// A saved snapshot is of the file type chosen; a JPEG one records when it was taken, and both
// its scale (zoom code 0, the snapshot's own: a known ruler length).
TEST_F(SavingTest, ASnapshotIsSavedAsTheFileTypeChosenWithItsFacts)
{
    Connect();
    TPumpThread pump(Port());
    State().SetSnapshotClock([] { return QDate(2024, 12, 5); });
    Form().CameraBtn->click();
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    struct Case {
        int Filter;
        const char* Typed;
        const char* Written;
        TPictureFormat Format;
    } const cases[] = {
        { 1, "snap.jpg", "snap.jpg", TPictureFormat::Jpeg },
        { 2, "snap", "snap.tif", TPictureFormat::Tiff },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Written);
        Link().SnapshotNumber = 0;
        Pictures().SnapshotList.Clear();
        answerer.Clear();
        answerer.AnswerBoxes({ IDOK });
        answerer.AnswerDialogWithFilter(SavedPath(QString::fromUtf8(c.Typed)), c.Filter);

        ASSERT_NO_FATAL_FAILURE(SnapshotAnsweredWith(PictureMessage(0, FlatJpeg(Qt::cyan))));
        Form().Device().Timer1Timer(); // saves it, finishes the sequence and restarts the stream
        ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));

        const QByteArray bytes = Content(SavedPath(QString::fromUtf8(c.Written)));
        EXPECT_EQ(FormatOfContent(bytes), c.Format);
        // The JPEG carries an Exif block with the taken text and the millimetres-per-pixel text.
        // The TIFF carries "unit=mm" instead.
        if (c.Format == TPictureFormat::Jpeg) {
            EXPECT_TRUE(bytes.contains(QByteArray("Exif\0\0", 6)));
            EXPECT_TRUE(bytes.contains("mm per pixel"));
            EXPECT_TRUE(bytes.contains("taken "));
        } else {
            EXPECT_TRUE(bytes.contains("unit=mm"));
        }
    }
}

// A name the file type changed is not replaced without a word: the dialog asked about another.
TEST_F(SavingTest, SaveAsksBeforeTheFileTypeReplacesAFile)
{
    // "kept" with the PNG filter is written as kept.png, which exists. The box must therefore name
    // kept.png, although the dialog returned a different name.
    Download();
    SelectRow(0);
    const QString typed = SavedPath(QStringLiteral("kept"));
    const QString written = SavedPath(QStringLiteral("kept.png"));
    WriteFile(written, OldContent);
    answerer.AnswerDialogWithFilter(typed, 3);
    answerer.AnswerBoxes({ IDCANCEL });
    Form().SaveBtn->click();
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_TRUE(answerer.Boxes()[0].Text.contains(QStringLiteral("kept.png")));
    EXPECT_EQ(Content(written), OldContent);
    EXPECT_FALSE(QFileInfo::exists(typed));

    answerer.Clear();
    answerer.AnswerDialogWithFilter(typed, 3);
    // The second round answers the box with IDOK, and the existing file is then replaced by a PNG.
    answerer.AnswerBoxes({ IDOK });
    Form().SaveBtn->click();
    EXPECT_EQ(FormatOfContent(Content(written)), TPictureFormat::Png);
}

// Save All follows the file type too, and each file keeps its own picture's scale: zoom code 0x20
// has a ruler length, 0x80 and 0xFF have none.
TEST_F(SavingTest, SaveAllWritesTheFileTypeChosenWithEachScale)
{
    // With the PNG filter, Save All writes every picture under its list name with .png.
    Download();
    const QString folder = SavedPath(QStringLiteral("all"));
    ASSERT_TRUE(QDir().mkdir(folder));
    answerer.AnswerDialogWithFilter(folder, 3);
    Form().SaveAllBtn->click();
    const char* const names[] = { "00000018.png", "00000005.png", "00043981.png" };
    for (std::size_t i = 0; i < std::size(ListedPictures); ++i) {
        SCOPED_TRACE(names[i]);
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(names[i]);
        const QByteArray bytes = Content(path);
        ASSERT_EQ(FormatOfContent(bytes), TPictureFormat::Png);
        // The device's own 320 x 240 picture.
        const PICTURE_SCALE scale = PictureScale(
            ZoomCode(ListedPictures[i].Tag), QSize(320, 240), TPictureShown::Original);
        // A pHYs chunk is written just when the picture's zoom code has a scale. Dots per metre
        // are 1000 / mm per pixel: 0.01 mm per pixel gives 100,000.
        EXPECT_EQ(bytes.contains("pHYs"), scale.Known());
        if (scale.Known()) {
            EXPECT_NEAR(QImage(path).dotsPerMeterX(), 1000.0 / scale.MillimetresPerPixel, 1.0);
        }
        // No JPEG copy may be written beside the PNG.
        EXPECT_FALSE(QFileInfo::exists(
            QString(path).replace(QStringLiteral(".png"), QStringLiteral(".jpg"))));
    }
}

// With the menu item ticked, the saved picture has the magnification label (on its white box)
// and the bar drawn in; without it, the picture alone.
TEST_F(SavingTest, TheMenuItemDrawsTheOverlaysIntoSavedPictures)
{
    Download();
    // Two PNGs of the same picture are saved, one without overlays and one with; then their pixels
    // are compared.
    SelectRow(0); // zoom code 0x20: 27X and a 0.83 mm bar, on a red picture
    ASSERT_FALSE(Form().SaveWithOverlays1->isChecked());
    const QString plain = SavedPath(QStringLiteral("plain.png"));
    answerer.AnswerDialogWithFilter(plain, 3);
    Form().SaveBtn->click();

    Form().SaveWithOverlays1->trigger();
    ASSERT_TRUE(Form().SaveWithOverlays1->isChecked());
    answerer.Clear();
    const QString drawn = SavedPath(QStringLiteral("drawn.png"));
    answerer.AnswerDialogWithFilter(drawn, 3);
    Form().SaveBtn->click();
    // Unticks the item again, returning it to the state the test found.
    Form().SaveWithOverlays1->trigger();

    const QImage plainPicture(plain);
    const QImage drawnPicture(drawn);
    ASSERT_FALSE(plainPicture.isNull());
    ASSERT_FALSE(drawnPicture.isNull());
    // The label's white box sits over the red picture only in the drawn copy.
    const QRect label = MagnificationLabelBox(MagnificationLabel(27), drawnPicture.size());
    EXPECT_EQ(drawnPicture.pixel(label.topLeft()), qRgb(255, 255, 255));
    EXPECT_TRUE(Near(plainPicture.pixel(label.topLeft()), Qt::red));
    // The bar's label, green on white, below the bar's end.
    const QRect rulerLabel
        = RulerLabelBox(RulerLabel(PictureScale(0x20, QSize(320, 240), TPictureShown::Stored)),
            drawnPicture.size());
    EXPECT_EQ(drawnPicture.pixel(rulerLabel.topLeft()), qRgb(255, 255, 255));
    // Everywhere else the two are the same picture.
    EXPECT_EQ(plainPicture.pixel(160, 60), drawnPicture.pixel(160, 60));
}

// The file dialogs speak the language chosen: their file types, and Save All's title and label.
TEST_F(SavingTest, TheSaveDialogsFileTypesAreInTheLanguageChosen)
{
    Download();
    SelectRow(0);
    Form().JapanMenu->trigger();
    // Row 2 of Messages holds the texts of the language JapanMenu selects.
    const TLanguageMessages& texts = Messages[2];
    struct SEEN {
        QStringList Filters;
        QString Title, FileTypeLabel;
    };
    // A zero-delay timer runs inside the dialog's modal loop. It reads the filters, title and
    // file-type label of the open QFileDialog and rejects it, so click returns. If no file dialog
    // is modal, seen stays empty.
    const auto look = [](QToolButton* button) {
        SEEN seen;
        QTimer::singleShot(0, [&seen] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                seen = { dialog->nameFilters(), dialog->windowTitle(),
                    dialog->labelText(QFileDialog::FileType) };
                dialog->reject();
            }
        });
        button->click();
        return seen;
    };
    // Between Pause and Resume, the dialogs that open are found and closed by the timers here.
    answerer.Pause();
    const SEEN save = look(Form().SaveBtn);
    const SEEN saveAll = look(Form().SaveAllBtn);
    QStringList uploadFilters;
    QTimer::singleShot(0, [&uploadFilters] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            uploadFilters = dialog->nameFilters();
            dialog->reject();
        }
    });
    (void)Form().PictureList().RunOpenPictureDialog();
    answerer.Resume();
    // The upload dialog has five filters, all pictures first and bitmaps last, each text followed
    // by its patterns.
    ASSERT_EQ(uploadFilters.size(), 5);
    EXPECT_TRUE(uploadFilters[0].startsWith(texts[Slot(TMessage::AllPicturesFileType)] + " ("));
    EXPECT_TRUE(uploadFilters[4].startsWith(texts[Slot(TMessage::BitmapFileType)] + " ("));
    // Save and Save All offer the same three filters in the same order; only the texts come from
    // the language.
    for (const SEEN& seen : { save, saveAll }) {
        ASSERT_EQ(seen.Filters.size(), 3);
        EXPECT_EQ(seen.Filters[0],
            texts[Slot(TMessage::JpegFileType)] + QStringLiteral(" (*.jpg *.jpeg)"));
        EXPECT_EQ(seen.Filters[1],
            texts[Slot(TMessage::TiffFileType)] + QStringLiteral(" (*.tif *.tiff)"));
        EXPECT_EQ(seen.Filters[2], texts[Slot(TMessage::PngFileType)] + QStringLiteral(" (*.png)"));
    }
    EXPECT_EQ(saveAll.Title, texts[Slot(TMessage::SaveAllTitle)]);
    EXPECT_EQ(saveAll.FileTypeLabel, texts[Slot(TMessage::SaveAllFileType)]);
    // Back to English for the tests that follow.
    Form().EnglishMenu->trigger();
}

} // namespace
