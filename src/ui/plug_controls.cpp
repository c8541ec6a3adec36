// SPDX-License-Identifier: GPL-3.0-or-later
// Connecting to a microscope as it is plugged in, and taking up what its pulled cable ended.
#include "ui/plug_controls.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>

#include "commands/microscope.h"
#include "platform/trace.h"
#include "texts/languages.h"
#include "ui/main_form.h"

TPlugControls::TPlugControls(TForm1& window)
    : window_(window)
{
    // Busy is handed to the watch as its check; ConnectWanted also asks Busy again itself before
    // it acts.
    watch_.SetBusyCheck([this] { return Busy(); });
}

TMicroscope& TPlugControls::Scope() const
{
    return window_.Microscope();
}

// Busy unless all of these hold: no unattended connection of this class is under way, the port is
// closed, no command is outstanding and the microscope reports Running.
bool TPlugControls::Busy() const
{
    // A procedure that runs may be a scan about to open the very port that appeared.
    return connecting_ || Scope().PortOpen() || !Scope().CommandIdle() || !Scope().Running();
}

void TPlugControls::ConnectHandlers()
{
    // Every handler, including the lambdas for the signals that carry arguments, runs inside the
    // window's Guarded wrapper.
    window_.ConnectGuarded(
        window_.AutoConnect1, &QAction::triggered, *this, &TPlugControls::AutoConnect1Click);
    QObject::connect(&watch_, &TPlugWatch::ConnectWanted, &window_,
        [this](int portNumber, const QString& node, bool returning) {
            window_.Guarded([&] { ConnectWanted(portNumber, node, returning); });
        });
    QObject::connect(
        &watch_, &TPlugWatch::Noted, &window_, [this](TPlugNote note, const QString& node) {
            window_.Guarded([&] { Noted(note, node); });
        });
    // The microscope emits this for any unattended connection; ConnectEnded drops those this class
    // did not start.
    QObject::connect(&Scope(), &TMicroscope::UnattendedConnectEnded, &window_,
        [this](bool connected) { window_.Guarded([&] { ConnectEnded(connected); }); });
}

void TPlugControls::Start()
{
    // With nothing stored the setting counts as on. The menu item and the watch are set from the
    // same value, so they start out agreeing.
    const bool on = window_.UserSettings().AutoConnect().value_or(true);
    window_.AutoConnect1->setChecked(on);
    watch_.SetAutoConnect(on);
    // Without a system watch, problem holds the reason: it is traced and kept in watched_ for
    // Diagnostics, and the watch is handed the null source.
    std::string problem;
    std::unique_ptr<platform::TDeviceWatchSource> source
        = platform::OpenSystemDeviceWatch(&problem);
    if (!source)
        platform::Trace(platform::TTraceArea::Ui, "plug: no device watch: " + problem);
    watched_ = source ? QStringLiteral("watched by the system")
                      : QStringLiteral("not watched (%1)").arg(QString::fromStdString(problem));
    watch_.Watch(std::move(source));
}

void TPlugControls::WatchSource(std::unique_ptr<platform::TDeviceWatchSource> source)
{
    // Only whether a source was given is recorded for Diagnostics; the previous source is
    // replaced.
    watched_ = source ? QStringLiteral("watched by a stand-in") : QStringLiteral("not watched");
    watch_.Watch(std::move(source));
}

QString TPlugControls::Diagnostics() const
{
    // For example "watched by the system; connecting on plug-in off".
    return QStringLiteral("%1; connecting on plug-in %2")
        .arg(watched_, watch_.AutoConnect() ? QStringLiteral("on") : QStringLiteral("off"));
}

void TPlugControls::AutoConnect1Click()
{
    const bool on = window_.AutoConnect1->isChecked();
    watch_.SetAutoConnect(on);
    // Turning the setting off also drops what a pulled cable left to resume; turning it back on
    // does not restore that.
    if (!on) {
        resumeLiveView_ = false;
        resumeTimeLapse_.reset();
    }
    // As the overlay boxes: a setting that cannot be written only lasts for this run.
    (void)window_.UserSettings().SetAutoConnect(on);
}

bool TPlugControls::DeviceLost()
{
    // Taken before the caller ends what ran. If the watch will not await this port, nothing is
    // kept and false is returned.
    resumeLiveView_ = Scope().CameraOn();
    resumeTimeLapse_ = window_.TimeLapse().RemainingPlan();
    if (!watch_.AwaitLost(Scope().Port().PortName())) {
        resumeLiveView_ = false;
        resumeTimeLapse_.reset();
        return false;
    }
    Say(TMessage::PlugAwaitingLost);
    return true;
}

void TPlugControls::UserConnected()
{
    // ForgetResume also makes the watch forget the port it was awaiting.
    ForgetResume();
    // What the status line said of plugging is old news now.
    said_.reset();
    window_.PlugStatus->clear();
    window_.UpdateStatusBar();
}

void TPlugControls::ForgetResume()
{
    watch_.ForgetLost();
    resumeLiveView_ = false;
    resumeTimeLapse_.reset();
}

void TPlugControls::ConnectWanted(int portNumber, const QString& node, bool returning)
{
    // The watch asked a moment ago; the user may have been quicker.
    if (Busy()) {
        Say(TMessage::PlugOtherKept, node);
        return;
    }
    // Set before ConnectUnattended so that Busy turns away further wishes until it ends. The node
    // and returning are kept for ConnectEnded, which the microscope's signal calls later.
    connecting_ = true;
    connectingNode_ = node;
    connectingReturning_ = returning;
    Say(TMessage::PlugConnecting, node);
    Scope().ConnectUnattended(portNumber);
}

void TPlugControls::ConnectEnded(bool connected)
{
    if (!connecting_)
        return;
    connecting_ = false;
    // On failure the resume state and the watch's awaited port are left as they were.
    if (!connected) {
        // The awaited microscope stays awaited: it may answer once it has started.
        Say(TMessage::PlugNoAnswer, connectingNode_);
        return;
    }
    // Only a returning microscope resumes anything. The values are copied first because
    // ForgetResume clears them. A kept time-lapse wins over the live view. If the time-lapse does
    // not actually start, control falls through to the plain connected message. The live view is
    // resumed only while CameraBtn is enabled.
    const bool resume = connectingReturning_;
    const bool liveView = resume && resumeLiveView_;
    std::optional<TIME_LAPSE_PLAN> timeLapse = resume ? resumeTimeLapse_ : std::nullopt;
    ForgetResume();
    if (timeLapse) {
        window_.TimeLapse().StartTimeLapse(*timeLapse);
        if (window_.TimeLapse().TimeLapseRunning()) {
            Say(TMessage::PlugTimeLapseResumed, connectingNode_);
            return;
        }
    } else if (liveView && window_.CameraBtn->isEnabled()) {
        window_.Device().CameraBtnClick();
        Say(TMessage::PlugLiveViewResumed, connectingNode_);
        return;
    }
    Say(TMessage::PlugConnected, connectingNode_);
}

void TPlugControls::Noted(TPlugNote note, const QString& node)
{
    switch (note) {
    case TPlugNote::PluggedIn:
        Say(TMessage::PlugPluggedIn, node);
        break;
    case TPlugNote::OtherKept:
        Say(TMessage::PlugOtherKept, node);
        break;
    case TPlugNote::NotTheLost:
        Say(TMessage::PlugNotTheLost, node);
        break;
    }
}

void TPlugControls::Say(TMessage message, const QString& node)
{
    // The message and node are kept, so ApplyPlugLanguage can show them again after a language
    // change.
    said_ = message;
    saidNode_ = node;
    ApplyPlugLanguage();
}

void TPlugControls::ApplyPlugLanguage()
{
    // The menu item's text is refreshed on every call. The status line is touched only once
    // something has been said.
    window_.AutoConnect1->setText(
        LanguageMessageOr(TMessage::AutoConnectItem, "Connect when plugged in"));
    if (!said_)
        return;
    QString text = LanguageMessage(*said_);
    // The node goes in only where the text has a %1. A message without one is shown as it stands.
    if (text.contains(QLatin1String("%1")))
        text = text.arg(saidNode_);
    window_.PlugStatus->setText(text);
    window_.UpdateStatusBar();
}
