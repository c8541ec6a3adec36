// SPDX-License-Identifier: GPL-3.0-or-later
// What a microscope's worker threads need from the user interface. Each microscope is given its
// own: the main window implements it on the UI thread; tests implement it with fakes. No worker
// touches a widget in any other way.
//
// Calls are carried out on the UI thread in the order they are made. The ones that return a
// value wait for the UI thread (and for the user, where a box or dialog is shown); the others are
// queued and return at once. When the window is closing, a waiting call returns its "cancelled"
// answer (IDCANCEL, an empty path, row -1) instead of waiting for ever, so the workers can be
// stopped and joined.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QImage>

// What OpenPictureDialog1 gave: the chosen file, read as what its bytes are whichever filter it
// was chosen with. An empty path means the user cancelled.
struct OPEN_PICTURE_CHOICE {
    std::string Path;
};

// The file names a save dialog may propose, best first: later(0), later(1), ...
using TProposedNames = std::function<std::string(std::uint32_t later)>;

class TUiBridge {
public:
    virtual ~TUiBridge() = default;

    // Waiting calls.

    // Shows a message box and waits until the user closes it. Returns the Windows button code
    // (IDOK, IDCANCEL).
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    // SavePictureDialog1 proposing the first of names that is not yet a file in the folder the
    // dialog opens in; the chosen path, empty when cancelled.
    virtual std::string RunSavePictureDialog(const TProposedNames& names) = 0;
    // OpenPictureDialog1 with its picture filters.
    virtual OPEN_PICTURE_CHOICE RunOpenPictureDialog() = 0;
    // The selected row of ListView1, -1 when none.
    virtual int SelectedRow() = 0;

    // Queued calls.

    virtual void SetControlsBusy() = 0;
    virtual void SetControlsReady() = 0;
    virtual void SetCameraButtonEnabled(bool enabled) = 0;
    // While the pictures of a download are requested, the user may stop it (StopBtn in place of
    // DownloadBtn).
    virtual void SetDownloadStoppable(bool stoppable) = 0;
    // Every picture of a download has been requested and DownloadDone is set: the window
    // finishes the download now instead of at Timer2's next tick.
    virtual void DownloadFinished() = 0;
    // Sets the window's Connected flag, then UpdateConnectButton.
    virtual void SetConnected(bool connected) = 0;
    // ProgressBar1's position, 0 to 100 (higher values show a full bar).
    virtual void SetProgress(int position) = 0;
    // ListView1's rows: the columns Name, Size and Zoom.
    virtual void ClearRows() = 0;
    virtual void AddRow(const std::string& name, const std::string& size, const std::string& zoom)
        = 0;
    virtual void DeleteRow(int row) = 0;
    // Row row's thumbnail (rows count from 0 in ListView1's order).
    virtual void SetRowThumbnail(int row, const QImage& thumbnail) = 0;
    // Stretches picture over the whole of the main view Image3 (the upload shows what it sends).
    virtual void ShowOnMainView(const QImage& picture) = 0;
};

// Stands in where no window is (tools, tests): boxes go to standard error and answer IDCANCEL,
// dialogs are cancelled, no row is selected, the queued calls do nothing.
class TNoUiBridge : public TUiBridge {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    std::string RunSavePictureDialog(const TProposedNames&) override { return {}; }
    OPEN_PICTURE_CHOICE RunOpenPictureDialog() override { return {}; }
    int SelectedRow() override { return -1; }
    void SetControlsBusy() override { }
    void SetControlsReady() override { }
    void SetCameraButtonEnabled(bool) override { }
    void SetDownloadStoppable(bool) override { }
    void DownloadFinished() override { }
    void SetConnected(bool) override { }
    void SetProgress(int) override { }
    void ClearRows() override { }
    void AddRow(const std::string&, const std::string&, const std::string&) override { }
    void DeleteRow(int) override { }
    void SetRowThumbnail(int, const QImage&) override { }
    void ShowOnMainView(const QImage&) override { }
};
