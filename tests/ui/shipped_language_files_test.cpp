// SPDX-License-Identifier: GPL-3.0-or-later
// The language files that ship in build/app/: every language has every message the window uses,
// in its own words, short enough for where it is shown.
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "texts/languages.h"
#include "texts/message_format.h"
#include "texts/system_settings.h"

namespace {

// Files are looked up in LOUPEX_APP_DIR, the folder the shipped files are tested in.
QString AppFile(const char* name)
{
    return QDir(QStringLiteral(LOUPEX_APP_DIR)).filePath(QLatin1String(name));
}

// The message numbers in use: 1 to 92 but for 2, 17, 18 and 74, which have no use and stay
// empty; 100 and 101; from 120 on, those of the device procedures; 140 to 199, measuring and
// calibrating; 200 to 209, plugging in; 210 to 217, recording; 230 to 236, thumbnails and the
// download of new pictures; 250 to 269, the reference picture; 270 to 274, which microscope a
// calibration is for; 275, an upload too large; 276 and 277, frames a recording left out.
bool Used(std::size_t number)
{
    // These four lie inside 1 to 92, so they are excluded before the ranges are tested.
    if (number == 2 || number == 17 || number == 18 || number == 74)
        return false;
    // 140 to 217 covers measuring, plugging in and recording; 250 to 277 covers the reference
    // picture through the recording frames. Between 102 and 139 only 120 counts.
    return (number >= 1 && number <= 92) || (number >= 100 && number <= 101) || number == 120
        || (number >= 140 && number <= 217) || (number >= 230 && number <= 236)
        || (number >= 250 && number <= 277);
}

class ShippedLanguageFilesTest : public testing::Test {
protected:
    // Every language is loaded once for the whole suite. The index passed as uint8 chooses the row
    // of Titles and Messages it fills.
    static void SetUpTestSuite()
    {
        for (std::size_t language = 0; language < LanguageCount; ++language) {
            ASSERT_TRUE(LoadLanguage(AppFile(Languages[language].fileName), std::uint8_t(language)))
                << Languages[language].fileName;
        }
    }
};

// Row 0 is English. Every other language must have a title and every used message of its own, not
// a copy of the English one. Unused slots must stay empty.
TEST_F(ShippedLanguageFilesTest, EveryLanguageHasItsOwnTexts)
{
    for (std::size_t language = 0; language < LanguageCount; ++language) {
        SCOPED_TRACE(Languages[language].fileName);
        EXPECT_FALSE(Titles[language].isEmpty());
        if (language > 0) {
            EXPECT_NE(Titles[language], Titles[0]);
        }
        // Slot 0 is never checked; numbering starts at 1.
        for (std::size_t number = 1; number < MessageSlots; ++number) {
            SCOPED_TRACE(number);
            const QString& text = Messages[language][number];
            if (!Used(number)) {
                EXPECT_TRUE(text.isEmpty());
                continue;
            }
            EXPECT_FALSE(text.isEmpty());
            EXPECT_EQ(text, text.trimmed());
            if (language > 0) {
                EXPECT_NE(text, Messages[0][number]);
            }
        }
    }
}

TEST_F(ShippedLanguageFilesTest, TranslationsKeepThePlaceholdersOfTheEnglishText)
{
    // Only %0 to %9 count. Sorting lets a translation reorder them: "%2 ... %1" matches English
    // "%1 ... %2", but a dropped or doubled one fails.
    static const QRegularExpression placeholder(QStringLiteral("%[0-9]"));
    const auto placeholders = [](const QString& text) {
        QStringList found;
        for (const QRegularExpressionMatch& match : placeholder.globalMatch(text))
            found << match.captured();
        found.sort();
        return found;
    };
    for (std::size_t number = 1; number < MessageSlots; ++number) {
        if (!Used(number))
            continue;
        const QStringList english = placeholders(Messages[0][number]);
        for (std::size_t language = 1; language < LanguageCount; ++language) {
            SCOPED_TRACE(Languages[language].fileName);
            SCOPED_TRACE(number);
            EXPECT_EQ(placeholders(Messages[language][number]), english);
        }
    }
}

TEST_F(ShippedLanguageFilesTest, DeleteQuestionsNeedNoFormattingAndFit)
{
    for (std::size_t language = 0; language < LanguageCount; ++language) {
        for (const TMessage message :
            { TMessage::DeleteAllQuestion, TMessage::DeleteOneQuestion }) {
            SCOPED_TRACE(Languages[language].fileName);
            SCOPED_TRACE(Slot(message));
            const QString& text = Messages[language][Slot(message)];
            EXPECT_FALSE(text.contains(QLatin1Char('%')));
            // Formatting with any tag must leave these texts unchanged, since they have no
            // placeholder to fill.
            EXPECT_EQ(FormatLanguageMessage(text, 0x0A000007), text);
        }
    }
}

// Save All's question is filled with QString::arg: the folder into %1, the count into %2.
TEST_F(ShippedLanguageFilesTest, ReplaceQuestionNamesTheFolderAndTheCount)
{
    // The folder has a non-ASCII letter, its own "%2" and a trailing '%'. Multi-argument arg fills
    // %1 and %2 in one pass, so nothing inserted is filled again.
    const QString folder = QStringLiteral("/home/ayşe/Pictures %2 100%");
    for (std::size_t language = 0; language < LanguageCount; ++language) {
        SCOPED_TRACE(Languages[language].fileName);
        const QString& text = Messages[language][Slot(TMessage::ReplaceQuestion)];
        // Exactly one of each: a repeated %1 would name the folder twice.
        EXPECT_EQ(text.count(QStringLiteral("%1")), 1);
        EXPECT_EQ(text.count(QStringLiteral("%2")), 1);
        const QString filled = text.arg(folder, QStringLiteral("7"));
        // Filled once: the folder's own "%2" stays as it is.
        EXPECT_TRUE(filled.contains(folder));
        EXPECT_TRUE(filled.contains(QLatin1Char('7')));
        EXPECT_FALSE(filled.contains(QStringLiteral("%1")));
    }
}

TEST_F(ShippedLanguageFilesTest, CheckBoxCaptionsFitTheirBoxes)
{
    // 305 pixels wide in bold 13-pixel type, less the box and its gap.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(13);
    font.setBold(true);
    const QFontMetrics metrics(font);
    // 305 - 24 leaves 281 pixels for each caption.
    constexpr int CaptionRoom = 305 - 24;
    for (std::size_t language = 0; language < LanguageCount; ++language) {
        for (const TMessage message : { TMessage::MagnificationBox, TMessage::RulerBox }) {
            SCOPED_TRACE(Languages[language].fileName);
            SCOPED_TRACE(Slot(message));
            EXPECT_LE(metrics.horizontalAdvance(Messages[language][Slot(message)]), CaptionRoom);
        }
    }
}

// Each name reads the English text it stands for, so a name given the wrong number shows here
// rather than as a wrong box or hint.
TEST_F(ShippedLanguageFilesTest, EachMessageNameReadsItsEnglishText)
{
    // English texts for each name. A name given the wrong slot number reads another message and
    // fails here.
    const std::pair<TMessage, const char*> cases[] = {
        { TMessage::FileMenu, "&File" },
        { TMessage::LanguageMenu, "&Language" },
        { TMessage::HelpMenu, "&Help" },
        { TMessage::ExitItem, "E&xit" },
        { TMessage::AboutItem, "&About" },
        { TMessage::DownloadDone, "The pictures have been downloaded and listed." },
        { TMessage::NoPicture, "There are no pictures." },
        { TMessage::NoCatalogue,
            "The microscope did not answer. Check the connection and try again." },
        { TMessage::DeleteAllQuestion, "Delete all pictures in the microscope?" },
        { TMessage::UploadFileUnreadable, "This picture file cannot be loaded." },
        { TMessage::UploadSent, "The picture has been sent to the microscope." },
        { TMessage::DeleteOneQuestion, "Delete the selected picture from the microscope?" },
        { TMessage::Connected, "Microscope connected." },
        { TMessage::NoMicroscope, "No microscope found. Check the USB cable and try again." },
        { TMessage::SaveSnapshotQuestion, "Save this snapshot to a file?" },
        { TMessage::MagnificationBox, "Show Magnification" },
        { TMessage::RulerBox, "Show Ruler" },
        { TMessage::ConnectHint, "Connect" },
        { TMessage::DisconnectHint, "Disconnect" },
        { TMessage::UploadHint, "Upload" },
        { TMessage::DownloadHint, "Download" },
        { TMessage::SaveHint, "Save" },
        { TMessage::SaveAllHint, "Save All" },
        { TMessage::DeleteHint, "Delete" },
        { TMessage::DeleteAllHint, "Delete All" },
        { TMessage::CameraHint, "Camera" },
        { TMessage::SnapshotHint, "Snapshot" },
        { TMessage::SnapshotWithoutPicture,
            "No picture came from the microscope for this snapshot; nothing was saved." },
        { TMessage::Disconnected, "The microscope was disconnected." },
        { TMessage::DownloadIncomplete,
            "%1 of %2 pictures have been downloaded; the others did not arrive." },
        { TMessage::PicturesNotShown, "These pictures could not be shown: %1" },
        { TMessage::DownloadStopped,
            "The download was stopped: %1 of %2 pictures have been downloaded." },
        { TMessage::StopDownloadHint, "Stop download" },
        { TMessage::TempPicDirUnwritable, "The folder for working pictures cannot be written: %1" },
        { TMessage::ReplaceQuestion,
            "The folder %1 already has %2 of these picture files. Replace them or skip them?" },
        { TMessage::ReplaceAnswer, "Replace" },
        { TMessage::SkipAnswer, "Skip" },
        { TMessage::ShortcutsItem, "Keyboard shortcuts" },
        { TMessage::UpKeyHint, "Up" },
        { TMessage::DownKeyHint, "Down" },
        { TMessage::LeftKeyHint, "Left" },
        { TMessage::RightKeyHint, "Right" },
        { TMessage::CentralKeyHint, "Central" },
        { TMessage::ZoomInKeyHint, "Zoom in" },
        { TMessage::ZoomOutKeyHint, "Zoom out" },
        { TMessage::LockKeyHint, "Lock" },
        { TMessage::LargeViewItem, "Large view" },
        { TMessage::TimeLapseItem, "Time-lapse" },
        { TMessage::TimeLapseInterval, "Interval (seconds):" },
        { TMessage::TimeLapseCount, "Number of pictures:" },
        { TMessage::TimeLapseUntilStopped, "Until stopped" },
        { TMessage::TimeLapseFolder, "Folder:" },
        { TMessage::TimeLapseBrowse, "Browse..." },
        { TMessage::TimeLapseStart, "Start" },
        { TMessage::TimeLapseStop, "Stop time-lapse" },
        { TMessage::TimeLapseRunning, "Time-lapse: %1 taken, the next at %2" },
        { TMessage::TimeLapseEnded, "Time-lapse ended: %1 taken" },
        { TMessage::CannotWrite, "Cannot write %1: %2" },
        { TMessage::CannotCreate, "Cannot create %1: %2" },
        { TMessage::MeasureLineTool, "Line" },
        { TMessage::MeasurePolylineTool, "Polyline" },
        { TMessage::MeasureAngleTool, "Angle" },
        { TMessage::MeasureCircleThreePointsTool, "Circle (3 points)" },
        { TMessage::MeasureCircleCentreTool, "Circle (centre, radius)" },
        { TMessage::MeasureRectangleTool, "Rectangle" },
        { TMessage::MeasurePolygonTool, "Polygon" },
        { TMessage::MeasureCounterTool, "Point counter" },
        { TMessage::LengthQuantity, "Length" },
        { TMessage::DiameterQuantity, "Diameter" },
        { TMessage::AreaQuantity, "Area" },
        { TMessage::PerimeterQuantity, "Perimeter" },
        { TMessage::CountQuantity, "Count" },
        { TMessage::ResultNumberColumn, "No." },
        { TMessage::ResultToolColumn, "Tool" },
        { TMessage::ResultQuantityColumn, "Quantity" },
        { TMessage::ResultValueColumn, "Value" },
        { TMessage::ResultUncertaintyColumn, "Uncertainty" },
        { TMessage::ResultUnitColumn, "Unit" },
        { TMessage::ResultScaleColumn, "Scale" },
        { TMessage::ResultCalibratedColumn, "Calibrated on" },
        { TMessage::ResultPictureColumn, "Picture" },
        { TMessage::CalibratedScale, "calibrated" },
        { TMessage::NominalScale, "nominal (ruler table)" },
        { TMessage::ZoomCodeCalibrated, "Zoom code %1 is calibrated: %2 pixels per millimetre." },
        { TMessage::CalibrationLengthUnusable,
            "Check the known length and its unit: they give no usable calibration." },
        { TMessage::CalibrationTooShort, "Measure at least %1 pixels of the known length." },
        { TMessage::ResetCalibrationQuestion,
            "Reset the calibration of zoom code %1 to the ruler table?" },
        { TMessage::ResetAllCalibrationsQuestion, "Reset every calibration to the ruler table?" },
        { TMessage::CalibratedZoomCodes, "Calibrated zoom codes: %1" },
        { TMessage::NoZoomCodeCalibrated,
            "No zoom code is calibrated: every scale comes from the ruler table." },
        { TMessage::CalibrationsNotImported,
            "The calibrations in %1 were not imported; nothing was changed." },
        { TMessage::NotCalibrationFile, "It is not a Loupex calibration file." },
        { TMessage::CalibrationFileTooLarge, "It is larger than %1 KB." },
        { TMessage::CalibrationLineMalformed,
            "Line %1: expected a zoom code, pixels per millimetre, a UTC time and, optionally, a "
            "device." },
        { TMessage::CalibrationLineZoomCode, "Line %1: the zoom code must be 0x00 to 0xFF." },
        { TMessage::CalibrationLinePixelsPerMillimetre,
            "Line %1: pixels per millimetre must be a number above 0 and at most %2." },
        { TMessage::CalibrationLineTime,
            "Line %1: the time must be UTC to the second, such as 2026-12-13T09:20:00Z." },
        { TMessage::CalibrationLineDuplicate,
            "Line %1: the same zoom code and device as line %2." },
        { TMessage::CalibrationFileUnreadable, "It cannot be read: %1" },
    };
    // Each check compares row 0, the English row, at the slot the name gives.
    for (const auto& [message, english] : cases) {
        SCOPED_TRACE(english);
        EXPECT_EQ(Messages[0][Slot(message)], QString::fromUtf8(english));
    }
}

// The shipped System.ini must parse, start in language 0 and name the icon and both bitmaps
// exactly.
TEST(ShippedSettings, SystemIniNamesTheStartupFiles)
{
    const TSettingsResult result = ReadStartupSettings(AppFile(SettingsFileName));
    ASSERT_EQ(result.status, TSettingsStatus::Read);
    const TStartupSettings& settings = result.settings;
    EXPECT_EQ(settings.languageMode, 0);
    EXPECT_EQ(settings.iconFile, QStringLiteral("Loupex.ico"));
    // Only presence is checked for these two, so their wording can change freely.
    EXPECT_FALSE(settings.companyTitle.isEmpty());
    EXPECT_FALSE(settings.versionInfo.isEmpty());
    EXPECT_EQ(settings.startupBmp, QStringLiteral("Startup.bmp"));
    EXPECT_EQ(settings.smallLogo, QStringLiteral("Logo.bmp"));
}

} // namespace
