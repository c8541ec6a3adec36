// The Language menu: every text of the window changes at once, and System.ini keeps every byte
// but the new LanguageMode.
#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QToolButton>

#include "texts/languages.h"
#include "window_fixture.h"

namespace {

using LanguageMenuTest = TWindowTest;

struct LANGUAGE_ITEM {
    QAction* TForm1::*Item;
    std::uint8_t Language;
};

TEST_F(LanguageMenuTest, AnItemChangesEveryTextAndWritesOnlyLanguageMode)
{
    // Comments, order, spacing and line ends that a rewrite of the whole file would lose.
    const QByteArray settings = "; kept comment\r\n[Image_Envirnment]\r\nLanguageMode = 0\r\n"
        + ReadWorkFile(QStringLiteral("System.ini")).replace("LanguageMode=0\n", "")
        + "\n[Other]\nLanguageMode=7\n";
    WriteWorkFile(QStringLiteral("System.ini"), settings);
    TForm1& form = MakeForm();
    const LANGUAGE_ITEM items[] = {
        { &TForm1::JapanMenu, 2 },
        { &TForm1::ChineseMenu, 1 },
        { &TForm1::SimpleChineseMenu, 3 },
        { &TForm1::Turkish1, 4 },
        { &TForm1::EnglishMenu, 0 },
    };
    for (const LANGUAGE_ITEM& item : items) {
        SCOPED_TRACE(int(item.Language));
        (form.*item.Item)->trigger();

        EXPECT_EQ(LanguageMode.load(), item.Language);
        const TLanguageMessages& texts = Messages[item.Language];
        EXPECT_EQ(form.F1->title(), texts[Slot(TMessage::FileMenu)]);
        EXPECT_EQ(form.Language1->title(), texts[Slot(TMessage::LanguageMenu)]);
        EXPECT_EQ(form.Help1->title(), texts[Slot(TMessage::HelpMenu)]);
        EXPECT_EQ(form.Exit1->text(), texts[Slot(TMessage::ExitItem)]);
        EXPECT_EQ(form.About1->text(), texts[Slot(TMessage::AboutItem)]);
        EXPECT_EQ(form.CheckBox2->text(), texts[Slot(TMessage::MagnificationBox)]);
        EXPECT_EQ(form.CheckBox1->text(), texts[Slot(TMessage::RulerBox)]);
        const std::pair<QToolButton*, TMessage> hints[] = {
            { form.ConnectBtn, TMessage::ConnectHint }, { form.UploadBtn, TMessage::UploadHint },
            { form.DownloadBtn, TMessage::DownloadHint }, { form.SaveBtn, TMessage::SaveHint },
            { form.SaveAllBtn, TMessage::SaveAllHint }, { form.DelBtn, TMessage::DeleteHint },
            { form.DelAllBtn, TMessage::DeleteAllHint }, { form.CameraBtn, TMessage::CameraHint },
            { form.SnapShotBtn, TMessage::SnapshotHint }
        };
        for (const auto& [button, message] : hints)
            EXPECT_EQ(button->toolTip(), texts[Slot(message)]) << Slot(message);
        EXPECT_EQ(form.ExitBtn->toolTip(), QStringLiteral("Exit"));
        // The items' own captions never change, and carry no mark.
        EXPECT_EQ(form.JapanMenu->text(), QString::fromUtf8("日本語"));
        EXPECT_FALSE((form.*item.Item)->isChecked());

        QByteArray expected = settings;
        expected.replace(
            "LanguageMode = 0\r\n", "LanguageMode = " + QByteArray::number(item.Language) + "\r\n");
        EXPECT_EQ(ReadWorkFile(QStringLiteral("System.ini")), expected);
    }
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_FALSE(form.Russian1->isVisible());
}

TEST_F(LanguageMenuTest, SettingsFileGoneWhenSwitchingEndsTheProgram)
{
    TForm1& form = MakeForm();
    form.show();
    ASSERT_TRUE(QFile::remove(WorkPath(QStringLiteral("System.ini"))));

    form.JapanMenu->trigger();

    EXPECT_EQ(form.F1->title(),
        Messages[2][Slot(TMessage::FileMenu)]); // applied before the file was looked for
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].Text, QStringLiteral("Load system parameter fail"));
    EXPECT_EQ(answerer.Boxes()[0].Caption, QStringLiteral("Error Message"));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.WorkersRunning());
}

} // namespace
