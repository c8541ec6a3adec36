// The File menu's choices about saved pictures: whether the magnification label and the scale
// bar are drawn into them. Kept per user.
#include <QAction>
#include <QMenu>

#include "texts/languages.h"
#include "ui/main_form.h"

namespace {

constexpr const char* SaveWithOverlaysEnglish = "Save with magnification and scale bar";

} // namespace

void TForm1::CreateSaveOptionMenu()
{
    // Above Exit, set apart from it.
    SaveWithOverlays1 = new QAction(QString::fromUtf8(SaveWithOverlaysEnglish), F1);
    SaveWithOverlays1->setObjectName(QStringLiteral("SaveWithOverlays1"));
    SaveWithOverlays1->setCheckable(true);
    SaveWithOverlays1->setChecked(false);
    F1->insertAction(Exit1, SaveWithOverlays1);
    F1->insertSeparator(Exit1);
    connect(SaveWithOverlays1, &QAction::triggered, this,
        [this] { Guarded([this] { SaveWithOverlays1Click(); }); });
}

void TForm1::ApplySaveOptionLanguage()
{
    // A language file from before this item keeps the English text rather than a blank one.
    const QString text = LanguageMessage(TMessage::SaveWithOverlaysItem);
    SaveWithOverlays1->setText(text.isEmpty() ? QString::fromUtf8(SaveWithOverlaysEnglish) : text);
}

void TForm1::RestoreSaveOptions()
{
    SaveWithOverlays1->setChecked(
        userSettings_.CheckBox(SaveWithOverlays1->objectName()).value_or(false));
}

bool TForm1::SaveWithOverlays() const
{
    return SaveWithOverlays1->isChecked();
}

void TForm1::SaveWithOverlays1Click()
{
    // Not being able to keep it for the next start costs only the choice.
    (void)userSettings_.SetCheckBox(
        SaveWithOverlays1->objectName(), SaveWithOverlays1->isChecked());
}
