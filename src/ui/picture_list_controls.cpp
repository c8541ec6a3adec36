// The picture list: ListView1's rows and click, and Timer2, which renders the pictures of a
// download into their working files and says how the download ended.
#include "ui/picture_list_controls.h"

#include <QAction>
#include <QFile>
#include <QItemSelectionModel>
#include <QMenu>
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
    QTreeWidget* list = window_.ListView1;
    QMenu* menu = window_.PopupMenu1;
    QObject::connect(list, &QWidget::customContextMenuRequested, &window_, [list, menu](QPoint at) {
        if (menu->isEnabled())
            menu->popup(list->viewport()->mapToGlobal(at));
    });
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
    if (window_.Connected()) {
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
