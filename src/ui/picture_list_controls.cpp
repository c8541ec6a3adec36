// SPDX-License-Identifier: GPL-3.0-or-later
// The picture list: ListView1's rows and click, and Timer2, which renders the pictures of a
// download into their working files and says how the download ended.
#include "ui/picture_list_controls.h"

#include <QAction>
#include <QFile>
#include <QIcon>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <vector>

#include "commands/download.h"
#include "pictures/row_pictures.h"
#include "pictures/stored_picture.h"
#include "texts/message_boxes.h"
#include "ui/main_form.h"
#include "ui/window_bridge.h"

TPictureListControls::TPictureListControls(TForm1& window)
    : window_(window)
{
}

TMicroscope& TPictureListControls::Scope() const
{
    return window_.Microscope();
}

void TPictureListControls::ConnectHandlers()
{
    window_.ConnectGuarded(
        window_.SaveBtn, &QToolButton::clicked, *this, &TPictureListControls::SaveBtnClick);
    window_.ConnectGuarded(
        window_.SaveAllBtn, &QToolButton::clicked, *this, &TPictureListControls::SaveAllBtnClick);
    window_.ConnectGuarded(
        window_.Save1, &QAction::triggered, *this, &TPictureListControls::SaveBtnClick);
    window_.ConnectGuarded(
        window_.SaveAsShown1, &QAction::triggered, *this, &TPictureListControls::SaveAsShown1Click);
    window_.ConnectGuarded(window_.SaveWithOverlays1, &QAction::triggered, *this,
        &TPictureListControls::SaveWithOverlays1Click);
    window_.ConnectGuarded(
        window_.ListView1, &QTreeWidget::itemClicked, *this, &TPictureListControls::ListView1Click);
    window_.ConnectGuarded(
        window_.PictureIcons, &QListView::clicked, *this, &TPictureListControls::ListView1Click);
    window_.ConnectGuarded(window_.ThumbnailList1, &QAction::triggered, *this,
        &TPictureListControls::ThumbnailList1Click);
    window_.ConnectGuarded(window_.ThumbnailIcons1, &QAction::triggered, *this,
        &TPictureListControls::ThumbnailIcons1Click);
    QMenu* menu = window_.PopupMenu1;
    for (QAbstractItemView* list : std::initializer_list<QAbstractItemView*> {
             window_.ListView1, window_.PictureIcons }) {
        QObject::connect(
            list, &QWidget::customContextMenuRequested, &window_, [list, menu](QPoint at) {
                if (menu->isEnabled())
                    menu->popup(list->viewport()->mapToGlobal(at));
            });
    }
    window_.ConnectGuarded(
        window_.Timer2, &QTimer::timeout, *this, &TPictureListControls::Timer2Timer);
}

void TPictureListControls::ListView1Click()
{
    if (SelectedRow() < 0)
        return;
    window_.View().ShowSelectedPicture(true);
}

int TPictureListControls::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = window_.ListView1->selectedItems();
    if (selected.isEmpty())
        return -1;
    return window_.ListView1->indexOfTopLevelItem(selected.front());
}

void TPictureListControls::ClearRows()
{
    window_.ListView1->clear();
}

void TPictureListControls::AddRow(const QString& name, const QString& size, const QString& zoom)
{
    auto* row = new QTreeWidgetItem(window_.ListView1, { name, size, zoom });
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

void TPictureListControls::SetRowThumbnail(int row, const QImage& thumbnail)
{
    QTreeWidgetItem* item = window_.ListView1->topLevelItem(row);
    if (!item || thumbnail.isNull())
        return;
    item->setIcon(0, QIcon(QPixmap::fromImage(thumbnail)));
}

TThumbnailView TPictureListControls::ThumbnailView() const
{
    return window_.ThumbnailIcons1->isChecked() ? TThumbnailView::Icons : TThumbnailView::List;
}

void TPictureListControls::ShowThumbnailView(TThumbnailView view)
{
    const bool icons = view == TThumbnailView::Icons;
    window_.ThumbnailIcons1->setChecked(icons);
    window_.ThumbnailList1->setChecked(!icons);
    QTreeWidget* list = window_.ListView1;
    const bool focused = list->hasFocus() || window_.PictureIcons->hasFocus();
    window_.PictureIcons->setVisible(icons);
    // The list's own scroll bars would show over the grid, which lies on the list.
    list->setHorizontalScrollBarPolicy(icons ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(icons ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (icons)
        window_.PictureIcons->raise();
    // The tab order and a click on the list reach the grid while it is shown.
    list->setFocusProxy(icons ? window_.PictureIcons : nullptr);
    if (focused)
        list->setFocus();
    // The small thumbnail beside the name, which stays whole.
    list->setColumnWidth(0, 90 + ListThumbnailSize.width() + 4);
    if (const QModelIndex current = list->currentIndex(); current.isValid())
        (icons ? static_cast<QAbstractItemView*>(window_.PictureIcons) : list)->scrollTo(current);
}

void TPictureListControls::RestoreThumbnailView()
{
    const bool icons = window_.UserSettings()
                           .CheckBox(window_.ThumbnailIcons1->objectName())
                           .value_or(false);
    ShowThumbnailView(icons ? TThumbnailView::Icons : TThumbnailView::List);
}

void TPictureListControls::ThumbnailList1Click()
{
    ShowThumbnailView(TThumbnailView::List);
    // Not being able to keep it for the next start costs only the choice.
    (void)window_.UserSettings().SetCheckBox(window_.ThumbnailIcons1->objectName(), false);
}

void TPictureListControls::ThumbnailIcons1Click()
{
    ShowThumbnailView(TThumbnailView::Icons);
    (void)window_.UserSettings().SetCheckBox(window_.ThumbnailIcons1->objectName(), true);
}

void TPictureListControls::ApplyThumbnailLanguage()
{
    window_.DownloadNew1->setText(
        LanguageMessageOr(TMessage::DownloadNewItem, "Download new pictures"));
    window_.PictureListMenu1->setTitle(LanguageMessageOr(TMessage::PictureListMenu, "Picture list"));
    window_.ThumbnailList1->setText(
        LanguageMessageOr(TMessage::ThumbnailListItem, "List with thumbnails"));
    window_.ThumbnailIcons1->setText(LanguageMessageOr(TMessage::ThumbnailIconsItem, "Icons"));
}

void TPictureListControls::DeleteRow(int row)
{
    if (row < 0 || row >= window_.ListView1->topLevelItemCount())
        return;
    delete window_.ListView1->takeTopLevelItem(row);
    // The view would hand the selection to a neighbour the user never chose, whose picture is
    // not on show, and the next Delete would take it. Nothing is selected, so nothing is shown.
    window_.ListView1->selectionModel()->clear();
    window_.View().ClearPictureView();
}

void TPictureListControls::Timer2Timer()
{
    // Looked at first: a procedure that has ended set DownloadDone, if at all, before.
    const bool procedureEnded = Scope().CommandIdle();
    if (!Scope().TakeDownloadDone()) {
        // A download that ended without its pictures (no catalogue, none in it, a post that was
        // dropped) leaves nothing to finish.
        if (procedureEnded)
            window_.Timer2->stop();
        return;
    }
    window_.Timer2->stop();
    window_.Device().SetProgress(80);
    const std::vector<CATALOGUE_ENTRY> catalogue = Scope().Catalogue();
    const int count = int(catalogue.size());
    QStringList notShown;
    QString notWritten;
    const int arrived = RenderDownloadedPictures(catalogue, notShown, notWritten);
    window_.Device().SetProgress(100);
    if (!notShown.isEmpty())
        ErrorBox(window_.Device().Bridge(),
            LanguageMessage(TMessage::PicturesNotShown)
                .arg(notShown.join(QStringLiteral(", ")))
                .toStdString());
    if (!notWritten.isEmpty())
        window_.ShowErrorBox(notWritten);
    // A download that a lost device ended has been reported already, and leaves nothing to make
    // ready.
    const int newWanted = Scope().State().NewPicturesWanted.load();
    if (window_.Connected() && newWanted >= 0) {
        // Only the new pictures were asked for: how many of them came is what the user learns.
        const int newArrived = Scope().State().NewPicturesArrived.load();
        InfoBox(window_.Device().Bridge(),
            (newWanted == 0 ? LanguageMessage(TMessage::NoNewPictures)
                    : newArrived == newWanted
                    ? LanguageMessage(TMessage::NewPicturesDownloaded).arg(newArrived)
                    : LanguageMessage(TMessage::NewPicturesIncomplete).arg(newArrived).arg(newWanted))
                .toStdString());
    } else if (window_.Connected()) {
        // Fewer pictures because the user stopped the download, or because they did not come.
        const TMessage shortfall = Scope().DownloadStopRequested() ? TMessage::DownloadStopped
                                                                   : TMessage::DownloadIncomplete;
        InfoBox(window_.Device().Bridge(),
            (arrived == count ? LanguageMessage(TMessage::DownloadDone)
                              : LanguageMessage(shortfall).arg(arrived).arg(count))
                .toStdString());
    }
    window_.Device().SetProgress(0);
    if (window_.Connected())
        window_.SetControlsReady();
}

void TPictureListControls::FinishDownload()
{
    if (window_.Timer2->isActive())
        Timer2Timer();
}

int TPictureListControls::RenderDownloadedPictures(
    std::span<const CATALOGUE_ENTRY> catalogue, QStringList& notShown, QString& notWritten)
{
    const int count = int(catalogue.size());
    int arrived = 0;
    for (int i = 0; i < count; ++i) {
        const CATALOGUE_ENTRY& entry = catalogue[std::size_t(i)];
        // Only this download's own files are ever shown or saved.
        const QString workingFile = Scope().Pictures().WorkingPictureFile(entry.Tag);
        QFile::remove(workingFile);
        if (const std::optional<ROW_PICTURE> picture = Scope().RowPicture(i)) {
            ++arrived;
            try {
                window_.View().ShowStored(*picture->Stream, picture->CatalogueTag);
            } catch (const TPictureNotDecoded&) {
                // The row stays and shows nothing; the pictures after it still come.
                QFile::remove(workingFile);
                notShown << QString::fromStdString(CatalogueRow(entry).Name);
            } catch (const std::exception& error) {
                // Its working file could not be written: a full disk fails every picture after
                // it the same way, so it is said once, with the system's reason, after them all.
                // The row shows nothing.
                QFile::remove(workingFile);
                if (notWritten.isEmpty())
                    notWritten = TForm1::ErrorText(error);
            }
        }
        window_.Device().SetProgress((20 * i + 20) / count + 80);
    }
    return arrived;
}
