// SPDX-License-Identifier: GPL-3.0-or-later
// Keyboard shortcuts for the window's buttons: each clicks its button only while the button can
// be clicked, is named in the button's hint, and is listed under Help.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

#include "texts/languages.h"
#include "ui/main_form.h"

namespace {

struct SHORTCUT {
    // Null for a shortcut that is not a button's (the large view's).
    QToolButton* TForm1::*Button;
    // The button in Button's place while Button is hidden, or null.
    QToolButton* TForm1::*Other;
    TMessage Name;
    // How the key is written in hints and in the list; null: as the toolkit writes the first key.
    const char* Shown;
    std::vector<QKeyCombination> Keys;
};

const std::vector<SHORTCUT>& Shortcuts()
{
    static const std::vector<SHORTCUT> shortcuts = {
        { &TForm1::UpBtn, nullptr, TMessage::UpKeyHint, "\u2191", { Qt::Key_Up } },
        { &TForm1::DownBtn, nullptr, TMessage::DownKeyHint, "\u2193", { Qt::Key_Down } },
        { &TForm1::LeftBtn, nullptr, TMessage::LeftKeyHint, "\u2190", { Qt::Key_Left } },
        { &TForm1::RightBtn, nullptr, TMessage::RightKeyHint, "\u2192", { Qt::Key_Right } },
        { &TForm1::CentralBtn, nullptr, TMessage::CentralKeyHint, "Enter",
            { Qt::Key_Return, Qt::Key_Enter, Qt::KeypadModifier | Qt::Key_Enter } },
        { &TForm1::ZoomInBtn, nullptr, TMessage::ZoomInKeyHint, "+",
            { Qt::Key_Plus, Qt::KeypadModifier | Qt::Key_Plus } },
        { &TForm1::ZoomOutBtn, nullptr, TMessage::ZoomOutKeyHint, "-",
            { Qt::Key_Minus, Qt::KeypadModifier | Qt::Key_Minus } },
        { &TForm1::LockBtn, nullptr, TMessage::LockKeyHint, nullptr, { Qt::Key_L } },
        { &TForm1::SnapShotBtn, nullptr, TMessage::SnapshotHint, nullptr, { Qt::Key_Space } },
        { &TForm1::CameraBtn, &TForm1::CameraOff, TMessage::CameraHint, nullptr, { Qt::Key_C } },
        { &TForm1::RecordBtn, &TForm1::RecordStopBtn, TMessage::RecordHint, nullptr,
            { TRecordingControls::RecordKey } },
        { &TForm1::SaveBtn, nullptr, TMessage::SaveHint, nullptr,
            { Qt::ControlModifier | Qt::Key_S } },
        { &TForm1::SaveAllBtn, nullptr, TMessage::SaveAllHint, nullptr,
            { Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_S } },
        { &TForm1::DownloadBtn, nullptr, TMessage::DownloadHint, nullptr,
            { Qt::ControlModifier | Qt::Key_D } },
        // The large view brings its own action; it is only listed here.
        { nullptr, nullptr, TMessage::LargeViewItem, nullptr, { Qt::Key_F11 } },
    };
    return shortcuts;
}

QString ShownKey(const SHORTCUT& shortcut)
{
    if (shortcut.Shown != nullptr)
        return QString::fromUtf8(shortcut.Shown);
    return QKeySequence(shortcut.Keys.front()).toString(QKeySequence::NativeText);
}

// A control keeps its own keys while it has the focus: it claims them before any shortcut. A
// check box its Space; the list its arrows, but only once the user has put the focus there (a
// click, Tab): the focus it gets by itself at start-up leaves the arrows to the microscope.
class TOwnKeys : public QObject {
public:
    TOwnKeys(QObject* parent, std::initializer_list<int> keys, bool onlyWhenChosen)
        : QObject(parent)
        , keys_(keys)
        , onlyWhenChosen_(onlyWhenChosen)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A click in a list that has the focus already chooses it as well.
            chosen_ = true;
            break;
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            chosen_ = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason
                || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
            break;
        }
        case QEvent::FocusOut:
            // Leaving the window keeps the user's choice; going to another control does not.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason
                && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                chosen_ = false;
            break;
        case QEvent::ShortcutOverride: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((chosen_ || !onlyWhenChosen_) && key->modifiers() == Qt::NoModifier
                && std::find(keys_.begin(), keys_.end(), key->key()) != keys_.end()) {
                event->accept();
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<int> keys_;
    bool onlyWhenChosen_;
    bool chosen_ = false;
};

} // namespace

void TForm1::CreateShortcuts()
{
    for (const SHORTCUT& shortcut : Shortcuts()) {
        if (shortcut.Button == nullptr)
            continue;
        for (const QKeyCombination key : shortcut.Keys) {
            auto* keyShortcut = new QShortcut(QKeySequence(key), this);
            // Held down, a key would post one command after another.
            keyShortcut->setAutoRepeat(false);
            // In the large view too, full screen included; a modal box or dialog still blocks
            // them.
            keyShortcut->setContext(Qt::ApplicationShortcut);
            connect(keyShortcut, &QShortcut::activated, this, [this, &shortcut] {
                // A shortcut does what a click does, and nothing where a click cannot be made.
                for (QToolButton* TForm1::*member : { shortcut.Button, shortcut.Other }) {
                    if (member == nullptr)
                        continue;
                    QToolButton* button = this->*member;
                    if (!button->isHidden() && button->isEnabled()) {
                        button->click();
                        return;
                    }
                }
            });
        }
    }
    auto* listKeys
        = new TOwnKeys(ListView1, { Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right }, true);
    ListView1->installEventFilter(listKeys);
    ListView1->viewport()->installEventFilter(listKeys);
    for (QCheckBox* box : { CheckBox1, CheckBox2 })
        box->installEventFilter(new TOwnKeys(box, { Qt::Key_Space }, false));
}

void TForm1::ApplyShortcutHints()
{
    for (const SHORTCUT& shortcut : Shortcuts()) {
        for (QToolButton* TForm1::*member : { shortcut.Button, shortcut.Other }) {
            if (member == nullptr)
                continue;
            (this->*member)
                ->setToolTip(QStringLiteral("%1 (%2)").arg(
                    LanguageMessage(shortcut.Name), ShownKey(shortcut)));
        }
    }
    ShortcutsItem->setText(LanguageMessage(TMessage::ShortcutsItem));
}

void TForm1::ShortcutsItemClick()
{
    QDialog list(this);
    list.setObjectName(QStringLiteral("ShortcutsDlg"));
    list.setWindowTitle(LanguageMessage(TMessage::ShortcutsItem));
    auto* rows = new QTreeWidget(&list);
    rows->setObjectName(QStringLiteral("ShortcutsList"));
    rows->setColumnCount(2);
    rows->setHeaderHidden(true);
    rows->setRootIsDecorated(false);
    rows->setSelectionMode(QAbstractItemView::NoSelection);
    for (const SHORTCUT& shortcut : Shortcuts())
        new QTreeWidgetItem(rows, { ShownKey(shortcut), LanguageMessage(shortcut.Name) });
    rows->resizeColumnToContents(0);
    rows->resizeColumnToContents(1);
    // Every row in sight, without a scroll bar.
    const int frame = 2 * rows->frameWidth();
    rows->setMinimumSize(rows->columnWidth(0) + rows->columnWidth(1) + frame + 24,
        rows->sizeHintForRow(0) * rows->topLevelItemCount() + frame + 4);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &list);
    connect(buttons, &QDialogButtonBox::rejected, &list, &QDialog::reject);
    auto* layout = new QVBoxLayout(&list);
    layout->addWidget(rows);
    layout->addWidget(buttons);
    list.exec();
}
