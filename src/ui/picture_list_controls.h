// SPDX-License-Identifier: GPL-3.0-or-later
// The picture list and saving: ListView1's rows, its click and its menu (PopupMenu1), Save and
// Save All, the save dialogs with their file types, the File menu's choices of what a save writes,
// and Timer2, which renders the pictures of a download into their working files.
//
// Who owns what: the components (ListView1, PopupMenu1, Save1, SaveBtn, SaveAllBtn, SaveAsShown1,
// SaveWithOverlays1, Timer2) are the window's children, made and kept by TForm1; this class
// reaches them through the window it is given and owns their handlers. The file dialogs are made
// for each use and gone after it. The folders the dialogs open in and the save choices are kept in
// the window's TUserSettings.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>

#include "commands/microscope.h"
#include "pictures/picture_saving.h"

class QFileDialog;
class TForm1;

// How the picture list shows its rows: ListView1's list, each row with a small thumbnail, or
// PictureIcons, the same rows as a grid of larger thumbnails.
enum class TThumbnailView { List, Icons };

// Where Save All writes and as what.
struct SAVE_ALL_CHOICE {
    QString Folder;
    TPictureFormat Format = TPictureFormat::Jpeg;
};

class TPictureListControls {
public:
    // The save choices' names where the language file has none.
    static constexpr const char* SaveWithOverlaysEnglish = "Save with magnification and scale bar";
    static constexpr const char* SaveAsShownEnglish = "Save as shown (enlarged, 320 x 240)";

    explicit TPictureListControls(TForm1& window);
    TPictureListControls(const TPictureListControls&) = delete;
    TPictureListControls& operator=(const TPictureListControls&) = delete;

    // The components' signals to the handlers below.
    void ConnectHandlers();

    // Handlers, named after their component and event.
    void ListView1Click();
    void SaveBtnClick();
    void SaveAllBtnClick();
    void SaveAsShown1Click();
    void SaveWithOverlays1Click();
    void Timer2Timer();
    void ThumbnailList1Click();
    void ThumbnailIcons1Click();

    // The rows, as the worker threads ask for them through the bridge.
    int SelectedRow() const;
    void ClearRows();
    void AddRow(const QString& name, const QString& size, const QString& zoom);
    void DeleteRow(int row);
    // Row row's picture in small: its icon in both views. No row row: nothing happens.
    void SetRowThumbnail(int row, const QImage& thumbnail);

    // The picture list's view, as the View menu says; the user's choice at the last start.
    TThumbnailView ThumbnailView() const;
    void ShowThumbnailView(TThumbnailView view);
    void RestoreThumbnailView();
    void ApplyThumbnailLanguage();
    // The download procedure has requested every picture: Timer2's work, done at once.
    void FinishDownload();

    // SavePictureDialog1 proposing the first of names(0), names(1), ... that is not yet a file in
    // the folder the dialog opens in.
    QString RunSavePictureDialog(const std::function<QString(std::uint32_t)>& names);
    // A picture file to open: OpenPictureDialog1 for an upload, ReferenceDialog1 for the
    // reference picture, each starting in the folder it was last confirmed in. The chosen file;
    // an empty path when cancelled.
    QString RunOpenPictureDialog(const char* name = "OpenPictureDialog1");

    // What Save, Save All and snapshots write, as the File menu says.
    TSavedRendition SavedRendition() const;
    // The save choices in the user's language, and as the user left them.
    void ApplySaveOptionLanguage();
    void RestoreSaveOptions();

    // The thumbnail sizes of the two views.
    static constexpr QSize ListThumbnailSize { 32, 24 };
    static constexpr QSize IconThumbnailSize { 64, 48 };

private:
    TMicroscope& Scope() const;
    // The record of pictures saved: these rows' catalogue entries.
    void RememberSaved(std::initializer_list<int> rows);
    // "Save as shown" follows the overlay item: drawn-in overlays imply the picture as shown.
    void ShowSaveOptions();
    // A picture with these bytes can be saved: it came, and could be shown.
    bool CanSave(const PictureStream& stream, std::uint32_t tag) const;
    // Timer2's rendering: the picture of every catalogue entry that arrived into its working
    // file. The names of those that cannot be shown go to notShown; the result is how many
    // arrived. The first error writing a working file goes to notWritten.
    int RenderDownloadedPictures(
        std::span<const CATALOGUE_ENTRY> catalogue, QStringList& notShown, QString& notWritten);

    // The folder the dialog called name opens in: where it was last confirmed, in this run or an
    // earlier one, while that folder exists; else the working folder.
    QString DialogFolder(const QString& name) const;
    void RememberDialogFolder(const QString& name, const QString& chosenFile);
    // OpenPictureDialog1, SaveDialog1, SaveAllDialog1 or SavePictureDialog1, with its filter and
    // options.
    std::unique_ptr<QFileDialog> MakeFileDialog(const char* name) const;
    // The save dialogs' file types, the chosen one following a suffix typed and the other way
    // round.
    void SetSaveFilters(QFileDialog& dialog) const;
    // The chosen path, empty when cancelled. The dialog asks before an existing file is chosen
    // unless askToReplace is false (the caller asks itself).
    QString RunSaveDialog(const char* name, const QString& proposedName, bool askToReplace = true);
    // SaveAllDialog1: a folder that exists and a file type; nothing when cancelled.
    std::optional<SAVE_ALL_CHOICE> RunSaveAllDialog();

    TForm1& window_;
};
