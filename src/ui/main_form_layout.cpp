// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's layout: its components with their places and settings, its menus and status
// line, the handlers each component calls, and the tab order.
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QIcon>
#include <QActionGroup>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "link/protocol.h"
#include "ui/form_label.h"
#include "ui/main_form.h"
#include "ui/measure_panels.h"
#include "ui/measuring_view.h"
#include "ui/reference_panel.h"

namespace {

// Every place below is in pixels inside this fixed client area, 706 by 415; for example
// SnapShotBtn, at x 608 and 57 wide, ends at 665 and leaves 41 pixels to the right edge.
constexpr int ClientWidth = 706;
constexpr int ClientHeight = 415;

// Takes its picture from a resource named after the button, so ConnectBtn looks for
// ":/form/ConnectBtn.png". The icon is set only when it is not null. Its size is the first size
// the icon offers, or 40 by 40 when it offers none.
QToolButton* MakeButton(QWidget* parent, const char* name, QRect place)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(place);
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const QIcon glyph(QStringLiteral(":/form/%1.png").arg(QLatin1String(name)));
    if (!glyph.isNull()) {
        button->setIcon(glyph);
        button->setIconSize(glyph.availableSizes().value(0, QSize(40, 40)));
    }
    return button;
}

} // namespace

// The client area gets a fixed size, and every component sits at an absolute place in it; nothing
// is laid out. Siblings made later are drawn over earlier ones, and the paired buttons below
// depend on that.
void TForm1::CreateComponents()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(ClientWidth, ClientHeight);
    setCentralWidget(client);
    // Courier New, 8 points, in the grey-text colour, on the menu-bar colour.
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(11);
    client->setFont(font);
    client->setAutoFillBackground(true);

    Image1 = MakeLabel(client, "Image1", { 8, 16, 75, 50 });
    ProgressBar1 = new QProgressBar(client);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 72, 169, 16);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    // The three columns come to 90 + 75 + 45 = 210 pixels against the view's 167. With the last
    // section not stretched, the list scrolls sideways rather than squeezing its columns.
    ListView1 = new QTreeWidget(client);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(10, 96, 167, 305);
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels(
        { QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Zoom") });
    ListView1->setColumnWidth(0, 90);
    ListView1->setColumnWidth(1, 75);
    ListView1->setColumnWidth(2, 45);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->setIconSize(TPictureListControls::ListThumbnailSize);

    // Shares ListView1's model and selection model, so both views show the same rows, and a row
    // picked among the icons is the list's selected row. It covers the whole list: it sits at
    // (0,0) in the list's own coordinates and takes the list's size as it is now, 167 by 305.
    PictureIcons = new QListView(ListView1);
    PictureIcons->setObjectName(QStringLiteral("PictureIcons"));
    PictureIcons->setGeometry(0, 0, ListView1->width(), ListView1->height());
    PictureIcons->setModel(ListView1->model());
    PictureIcons->setSelectionModel(ListView1->selectionModel());
    PictureIcons->setViewMode(QListView::IconMode);
    PictureIcons->setMovement(QListView::Static);
    PictureIcons->setResizeMode(QListView::Adjust);
    PictureIcons->setUniformItemSizes(true);
    PictureIcons->setIconSize(TPictureListControls::IconThumbnailSize);
    // Two columns beside the scroll bar, each name whole below its picture.
    PictureIcons->setGridSize(QSize(TPictureListControls::IconThumbnailSize.width() + 8,
        TPictureListControls::IconThumbnailSize.height() + 20));
    QFont iconFont(font);
    iconFont.setPixelSize(9);
    PictureIcons->setFont(iconFont);
    PictureIcons->setSelectionMode(QAbstractItemView::SingleSelection);
    PictureIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PictureIcons->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid wraps at the view's width: there is nothing to scroll sideways to.
    PictureIcons->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PictureIcons->hide();

    // The top row steps 64 pixels apart with 57-pixel buttons, leaving 7-pixel gaps. StopBtn takes
    // DownloadBtn's exact place and starts disabled and hidden, so only one of the two shows at a
    // time.
    ConnectBtn = MakeButton(client, "ConnectBtn", { 96, 8, 57, 57 });
    DownloadBtn = MakeButton(client, "DownloadBtn", { 160, 8, 57, 57 });
    StopBtn = MakeButton(client, "StopBtn", { 160, 8, 57, 57 });
    StopBtn->setEnabled(false);
    StopBtn->hide();
    UploadBtn = MakeButton(client, "UploadBtn", { 224, 8, 57, 57 });
    SaveBtn = MakeButton(client, "SaveBtn", { 288, 8, 57, 57 });
    SaveAllBtn = MakeButton(client, "SaveAllBtn", { 352, 8, 57, 57 });
    DelBtn = MakeButton(client, "DelBtn", { 416, 8, 57, 57 });
    DelAllBtn = MakeButton(client, "DelAllBtn", { 480, 8, 57, 57 });
    // CameraOff first, so CameraBtn lies over it.
    CameraOff = MakeButton(client, "CameraOff", { 544, 8, 57, 57 });
    CameraOff->setEnabled(false);
    CameraOff->hide();
    CameraBtn = MakeButton(client, "CameraBtn", { 544, 8, 57, 57 });
    SnapShotBtn = MakeButton(client, "SnapShotBtn", { 608, 8, 57, 57 });

    Label1 = MakeLabel(client, "Label1", { 288, 80, 33, 13 });
    Label2 = MakeLabel(client, "Label2", { 352, 80, 33, 13 });
    Label3 = MakeLabel(client, "Label3", { 432, 80, 33, 13 });
    for (QLabel* hidden : { Label1, Label2, Label3 })
        hidden->hide();

    Panel1 = new QFrame(client);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Sized to the picture size the protocol header gives. The black background shows wherever no
    // picture covers the panel.
    Panel1->setGeometry(208, 112, PICTURE_WIDTH, PICTURE_HEIGHT);
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setAutoFillBackground(true);
    QPalette panelColours = Panel1->palette();
    panelColours.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(panelColours);
    // Children of the panel are clipped by it, so an enlarged Image3 shows only its middle.
    Image3 = MakeLabel(Panel1, "Image3", { 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT });
    // Scaled contents stretch the pixmap to the label's size, so resizing Image3 resizes the
    // picture it shows.
    Image3->setScaledContents(true);
    // Made after Image3, so it lies over it. It aligns top-left, so its pixmap is not centred over
    // the picture below.
    Image4 = MakeLabel(Panel1, "Image4", { 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT });
    Image4->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    LockBtn = MakeButton(client, "LockBtn", { 592, 96, 57, 41 });
    ZoomOutBtn = MakeButton(client, "ZoomOutBtn", { 552, 144, 57, 41 });
    ZoomInBtn = MakeButton(client, "ZoomInBtn", { 632, 144, 57, 41 });
    UpBtn = MakeButton(client, "UpBtn", { 584, 192, 73, 33 });
    LeftBtn = MakeButton(client, "LeftBtn", { 544, 216, 33, 73 });
    CentralBtn = MakeButton(client, "CentralBtn", { 600, 232, 41, 41 });
    RightBtn = MakeButton(client, "RightBtn", { 664, 216, 33, 73 });
    DownBtn = MakeButton(client, "DownBtn", { 584, 280, 73, 33 });

    // Built from a copy of the client font, so the check boxes are larger and bold while the rest
    // keeps 11 pixels.
    QFont boxFont(font);
    boxFont.setPixelSize(13);
    boxFont.setBold(true);
    CheckBox2 = new QCheckBox(QStringLiteral("Show Magnification"), client);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setGeometry(208, 360, 305, 17);
    CheckBox2->setFont(boxFont);
    CheckBox1 = new QCheckBox(QStringLiteral("Show Ruler"), client);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(208, 384, 305, 25);
    CheckBox1->setFont(boxFont);

    // RecordStopBtn first, so RecordBtn lies over it.
    RecordStopBtn = MakeButton(client, "RecordStopBtn", { 528, 352, 57, 57 });
    // Both record buttons start disabled; RecordBtn stays so until something enables it.
    RecordStopBtn->setEnabled(false);
    RecordStopBtn->hide();
    RecordBtn = MakeButton(client, "RecordBtn", { 528, 352, 57, 57 });
    RecordBtn->setEnabled(false);
    ExitBtn = MakeButton(client, "ExitBtn", { 592, 352, 57, 57 });
    ExitBtn->setToolTip(QStringLiteral("Exit"));

    // Over both pictures of the panel, clear but for the measurements.
    measuring_.CreateSession();
    MainMeasure = new TMeasuringView(Panel1);
    MainMeasure->setObjectName(QStringLiteral("MainMeasure"));
    MainMeasure->setGeometry(0, 0, PICTURE_WIDTH, PICTURE_HEIGHT);
    MainMeasure->SetSession(&measuring_.Session());
    // Hidden at first: the window keeps the layout it always had until the user asks for them.
    MeasureTools = new TMeasureToolBar(measuring_.Session(), this);
    addToolBar(Qt::TopToolBarArea, MeasureTools);
    MeasureTools->hide();
    MeasurementsDock = new TResultsDock(measuring_.Session(), this);
    addDockWidget(Qt::BottomDockWidgetArea, MeasurementsDock);
    MeasurementsDock->hide();
    ReferenceDock = new TReferenceDock(this);
    addDockWidget(Qt::BottomDockWidgetArea, ReferenceDock);
    ReferenceDock->hide();
    // Must follow MainMeasure's creation, because the Escape shortcut made there calls
    // MainMeasure.
    CreateStatusBar();

    // The timers are made but not started here. PreciseTimer keeps Timer1's 20 ms ticks to the
    // millisecond instead of the coarse timer's slack.
    Timer1 = MakeTimer("Timer1", 20);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer2 = MakeTimer("Timer2", 1000);
    Timer3 = MakeTimer("Timer3", 500);
}

// Parented to the window, so each timer goes with it. Left stopped; the caller chooses when to
// start it.
QTimer* TForm1::MakeTimer(const char* name, int interval)
{
    auto* timer = new QTimer(this);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(interval);
    return timer;
}

// Needs CreateComponents first, since the View menu uses the toggle actions of MeasureTools,
// MeasurementsDock and ReferenceDock. The insertions below build the File menu in this order:
// DownloadNew1, separator, SaveAsShown1, SaveWithOverlays1, separator, AutoConnect1, TimeLapse1,
// TimeLapseStop1, separator, Exit1.
void TForm1::CreateMenus()
{
    QMenuBar* MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    F1 = MainMenu1->addMenu(QStringLiteral("&File"));
    F1->setObjectName(QStringLiteral("F1"));
    Exit1 = F1->addAction(QStringLiteral("E&xit"));
    Exit1->setObjectName(QStringLiteral("Exit1"));
    // Above Exit, set apart from it.
    SaveAsShown1 = new QAction(QString::fromUtf8(TPictureListControls::SaveAsShownEnglish), F1);
    SaveAsShown1->setObjectName(QStringLiteral("SaveAsShown1"));
    SaveAsShown1->setCheckable(true);
    SaveWithOverlays1
        = new QAction(QString::fromUtf8(TPictureListControls::SaveWithOverlaysEnglish), F1);
    SaveWithOverlays1->setObjectName(QStringLiteral("SaveWithOverlays1"));
    SaveWithOverlays1->setCheckable(true);
    F1->insertActions(Exit1, { SaveAsShown1, SaveWithOverlays1 });
    F1->insertSeparator(Exit1);

    Language1 = MainMenu1->addMenu(QStringLiteral("Language"));
    Language1->setObjectName(QStringLiteral("Language1"));
    // Matches the indices the language handlers pass to ChooseLanguage, English 0 through Russian
    // 5. Whether each item shows comes from the Languages table, so a language can be left out of
    // the menu.
    QAction** items[LanguageCount]
        = { &EnglishMenu, &ChineseMenu, &JapanMenu, &SimpleChineseMenu, &Turkish1, &Russian1 };
    for (std::size_t language = 0; language < LanguageCount; ++language) {
        QAction* item = Language1->addAction(QString::fromUtf8(Languages[language].menuCaption));
        item->setObjectName(QLatin1String(Languages[language].menuItem));
        item->setVisible(Languages[language].menuItemVisible);
        *items[language] = item;
    }
    Language1->addSeparator();
    SystemLanguageMenu = Language1->addAction(QStringLiteral("System language"));
    SystemLanguageMenu->setObjectName(QStringLiteral("SystemLanguageMenu"));

    Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = Help1->addAction(QStringLiteral("&About"));
    About1->setObjectName(QStringLiteral("About1"));

    // Made without a title. It is inserted before Help's own action, so the bar reads File,
    // Language, View, Help.
    View1 = new QMenu(this);
    View1->setObjectName(QStringLiteral("View1"));
    MainMenu1->insertMenu(Help1->menuAction(), View1);
    LargeView1 = View1->addAction(QStringLiteral("Large view"));
    LargeView1->setObjectName(QStringLiteral("LargeView1"));
    LargeView1->setShortcut(QKeySequence(Qt::Key_F11));
    View1->addSeparator();
    // A toggle view action belongs to its bar or dock. Its check follows the bar's visibility both
    // ways, including when the user closes a dock by its own button.
    MeasureTools1 = MeasureTools->toggleViewAction();
    MeasureTools1->setObjectName(QStringLiteral("MeasureTools1"));
    View1->addAction(MeasureTools1);
    Measurements1 = MeasurementsDock->toggleViewAction();
    Measurements1->setObjectName(QStringLiteral("Measurements1"));
    View1->addAction(Measurements1);
    Calibrate1 = View1->addAction(QStringLiteral("Calibrate..."));
    Calibrate1->setObjectName(QStringLiteral("Calibrate1"));
    View1->addSeparator();
    Reference1 = ReferenceDock->toggleViewAction();
    Reference1->setObjectName(QStringLiteral("Reference1"));
    View1->addAction(Reference1);

    // Not in the menu bar. ListView1's custom context-menu policy leaves showing this menu to a
    // handler.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Save1 = PopupMenu1->addAction(QStringLiteral("Save"));
    Save1->setObjectName(QStringLiteral("Save1"));
    Delete1 = PopupMenu1->addAction(QStringLiteral("Delete"));
    Delete1->setObjectName(QStringLiteral("Delete1"));

    TimeLapse1 = new QAction(QStringLiteral("Time-lapse..."), this);
    TimeLapse1->setObjectName(QStringLiteral("TimeLapse1"));
    TimeLapseStop1 = new QAction(QStringLiteral("Stop time-lapse"), this);
    TimeLapseStop1->setObjectName(QStringLiteral("TimeLapseStop1"));
    TimeLapseStop1->setEnabled(false);
    F1->insertActions(Exit1, { TimeLapse1, TimeLapseStop1 });
    F1->insertSeparator(Exit1);

    // First in the File menu, where the device's pictures come from.
    DownloadNew1 = new QAction(QStringLiteral("Download new pictures"), this);
    DownloadNew1->setObjectName(QStringLiteral("DownloadNew1"));
    DownloadNew1->setEnabled(false);
    F1->insertAction(SaveAsShown1, DownloadNew1);
    F1->insertSeparator(SaveAsShown1);

    View1->addSeparator();
    PictureListMenu1 = View1->addMenu(QStringLiteral("Picture list"));
    PictureListMenu1->setObjectName(QStringLiteral("PictureListMenu1"));
    // With an exclusive group, checking one item unchecks the other. List is checked at start to
    // match PictureIcons being hidden.
    auto* thumbnailViews = new QActionGroup(PictureListMenu1);
    thumbnailViews->setExclusive(true);
    ThumbnailList1 = PictureListMenu1->addAction(QStringLiteral("List with thumbnails"));
    ThumbnailList1->setObjectName(QStringLiteral("ThumbnailList1"));
    ThumbnailIcons1 = PictureListMenu1->addAction(QStringLiteral("Icons"));
    ThumbnailIcons1->setObjectName(QStringLiteral("ThumbnailIcons1"));
    for (QAction* item : { ThumbnailList1, ThumbnailIcons1 }) {
        item->setCheckable(true);
        thumbnailViews->addAction(item);
    }
    ThumbnailList1->setChecked(true);

    ShortcutsItem = new QAction(QStringLiteral("Keyboard shortcuts"), this);
    ShortcutsItem->setObjectName(QStringLiteral("ShortcutsItem"));
    // Both items go in before About1, so Help reads Keyboard shortcuts, Copy diagnostics, About.
    Help1->insertAction(About1, ShortcutsItem);
    CopyDiagnostics1 = new QAction(QStringLiteral("Copy diagnostics"), this);
    CopyDiagnostics1->setObjectName(QStringLiteral("CopyDiagnostics1"));
    Help1->insertAction(About1, CopyDiagnostics1);

    TimeLapseTimer = MakeTimer("TimeLapseTimer", 0);
    TimeLapseStatus = new QLabel(this);
    TimeLapseStatus->setObjectName(QStringLiteral("TimeLapseStatus"));
    TimeLapseStopBtn = new QPushButton(QStringLiteral("Stop time-lapse"), this);
    TimeLapseStopBtn->setObjectName(QStringLiteral("TimeLapseStopBtn"));
    // Only while a time-lapse runs; the status bar shows for measurements too.
    TimeLapseStopBtn->hide();
    // After CreateStatusBar's MeasureLabel, the line reads MeasureLabel, TimeLapseStatus,
    // PlugStatus and RecordingStatus from the left, the first three sharing spare width equally.
    // TimeLapseStopBtn sits as a permanent widget at the right end.
    statusBar()->addWidget(TimeLapseStatus, 1);

    AutoConnect1 = new QAction(QStringLiteral("Connect when plugged in"), this);
    AutoConnect1->setObjectName(QStringLiteral("AutoConnect1"));
    AutoConnect1->setCheckable(true);
    AutoConnect1->setChecked(true);
    F1->insertAction(TimeLapse1, AutoConnect1);
    PlugStatus = new QLabel(this);
    PlugStatus->setObjectName(QStringLiteral("PlugStatus"));
    PlugStatus->hide();
    statusBar()->addWidget(PlugStatus, 1);
    RecordingTimer = MakeTimer("RecordingTimer", 500);
    RecordingStatus = new QLabel(this);
    RecordingStatus->setObjectName(QStringLiteral("RecordingStatus"));
    statusBar()->addWidget(RecordingStatus);
    statusBar()->addPermanentWidget(TimeLapseStopBtn);
    statusBar()->setSizeGripEnabled(false);
    // Hidden until UpdateStatusBar finds something for it to show.
    statusBar()->hide();
    CreateShortcuts();
}

// Called from CreateComponents before CreateMenus, so MeasureLabel is the first widget on the
// status line.
void TForm1::CreateStatusBar()
{
    MeasureLabel = new QLabel(this);
    MeasureLabel->setObjectName(QStringLiteral("MeasureLabel"));
    MeasureLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusBar()->addWidget(MeasureLabel, 1);
    statusBar()->setSizeGripEnabled(false);
    // Shown only while something is measured: the window is as it always was otherwise.
    statusBar()->hide();
    // Anywhere in this window, the status bar included; Esc in the large view is its own.
    auto* clear = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // MainMeasure is the connection's context, so the shortcut stops reaching it once MainMeasure
    // is destroyed.
    clear->setContext(Qt::WindowShortcut);
    clear->setObjectName(QStringLiteral("ClearMeasurement"));
    connect(clear, &QShortcut::activated, MainMeasure, [this] { MainMeasure->Escape(); });
}

// Call this after changing any of the four labels' texts or a time-lapse's running state; the bar
// follows only on this call.
void TForm1::UpdateStatusBar()
{
    // Shown while it has something to say: a measurement, or a time-lapse's progress.
    MeasureLabel->setVisible(!MeasureLabel->text().isEmpty());
    TimeLapseStatus->setVisible(!TimeLapseStatus->text().isEmpty());
    PlugStatus->setVisible(!PlugStatus->text().isEmpty());
    RecordingStatus->setVisible(!RecordingStatus->text().isEmpty());
    // isVisibleTo asks whether each label would show within the bar, even while the bar itself is
    // hidden. isVisible would be false for every label while the bar is hidden, so the bar could
    // never come back. A running time-lapse keeps the bar up even with empty text, so
    // TimeLapseStopBtn stays within reach. For example, with all four texts empty and no
    // time-lapse, the bar hides; once MeasureLabel gets text, it shows.
    statusBar()->setVisible(MeasureLabel->isVisibleTo(statusBar())
        || TimeLapseStatus->isVisibleTo(statusBar()) || PlugStatus->isVisibleTo(statusBar())
        || timeLapse_.TimeLapseRunning() || RecordingStatus->isVisibleTo(statusBar()));
}

// Each of the window's own handlers goes through ConnectGuarded, so an exception inside it ends in
// the error box instead of leaving the event loop. The selection lambda below is connected without
// that guard.
void TForm1::ConnectHandlers()
{
    ConnectGuarded(ExitBtn, &QToolButton::clicked, *this, &TForm1::ExitBtnClick);
    const std::pair<QAction*, void (TForm1::*)()> items[] = { { Exit1, &TForm1::Exit1Click },
        { About1, &TForm1::About1Click }, { EnglishMenu, &TForm1::EnglishMenuClick },
        { ChineseMenu, &TForm1::ChineseMenuClick }, { JapanMenu, &TForm1::JapanMenuClick },
        { SimpleChineseMenu, &TForm1::SimpleChineseMenuClick },
        { Turkish1, &TForm1::Turkish1Click }, { Russian1, &TForm1::Russian1Click },
        { SystemLanguageMenu, &TForm1::SystemLanguageMenuClick },
        { ShortcutsItem, &TForm1::ShortcutsItemClick },
        { CopyDiagnostics1, &TForm1::CopyDiagnostics1Click } };
    for (const auto& [item, handler] : items)
        ConnectGuarded(item, &QAction::triggered, *this, handler);
    connect(
        ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateSelectionControls(); });
    // Each part then connects the handlers of its own components. This runs after CreateComponents
    // and CreateMenus, so every component pointer is set.
    device_.ConnectHandlers();
    pictureList_.ConnectHandlers();
    view_.ConnectHandlers();
    timeLapse_.ConnectHandlers();
    measuring_.ConnectHandlers();
    plug_.ConnectHandlers();
    recording_.ConnectHandlers();
}

// Each pair links one widget to the next: with i = 1, ListView1 leads to ProgressBar1. The chain
// follows this list, not the screen, so CameraBtn comes before DelBtn and DownBtn before RightBtn.
// Hidden or disabled widgets are skipped by Qt's focus chain while they stay so.
void TForm1::SetTabOrder()
{
    QWidget* order[] = { ListView1, ProgressBar1, ConnectBtn, DownloadBtn, StopBtn, UploadBtn,
        SaveBtn, SaveAllBtn, CameraBtn, DelBtn, DelAllBtn, SnapShotBtn, ExitBtn, CheckBox1,
        CheckBox2, ZoomOutBtn, LockBtn, ZoomInBtn, UpBtn, LeftBtn, CentralBtn, DownBtn, RightBtn,
        Panel1, CameraOff, RecordBtn, RecordStopBtn };
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}
