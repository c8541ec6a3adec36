// SPDX-License-Identifier: GPL-3.0-or-later
// A microscope plugged in or pulled out: connecting to it as it appears (File > Connect when
// plugged in, kept per user, on by default), and when it is the one whose cable was pulled during
// the live view or a time-lapse, taking that up again. What happened goes into the status line.
//
// Who owns what: the components (AutoConnect1, PlugStatus) are the window's children, made and
// kept by TForm1; this class owns the watch, its handlers and what is to be resumed.
#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "commands/plug_watch.h"
#include "texts/messages.h"
#include "ui/time_lapse_dialog.h"

class TForm1;
class TMicroscope;

class TPlugControls {
public:
    explicit TPlugControls(TForm1& window);
    TPlugControls(const TPlugControls&) = delete;
    TPlugControls& operator=(const TPlugControls&) = delete;

    // The components' and the watch's signals to the handlers below.
    void ConnectHandlers();
    // The user's setting, and the system's watch (a window that cannot have one only notes why).
    void Start();
    // Watches source instead of the system (a stand-in for plugging, or null for nothing).
    void WatchSource(std::unique_ptr<platform::TDeviceWatchSource> source);
    // For a field report: what is watched, or why nothing is, and whether the setting is on.
    QString Diagnostics() const;
    TPlugWatch& Watch() { return watch_; }

    // Handlers, named after their component and event.
    void AutoConnect1Click();

    // The connected microscope vanished, before the device controls end what ran: what ran is
    // kept, to be taken up when this microscope comes back. True when it is awaited (the status
    // line says so; no box is needed).
    bool DeviceLost();
    // Connect or Disconnect by hand: nothing is awaited or resumed any more, and the status line
    // drops what it said of plugging.
    void UserConnected();
    // An unattended connection is under way.
    bool Connecting() const { return connecting_; }

    void ApplyPlugLanguage();

private:
    TMicroscope& Scope() const;
    bool Busy() const;
    void ForgetResume();
    void ConnectWanted(int portNumber, const QString& node, bool returning);
    void ConnectEnded(bool connected);
    void Noted(TPlugNote note, const QString& node);
    // message with node for %1, in the status line; kept to be said again in another language.
    void Say(TMessage message, const QString& node = {});

    TForm1& window_;
    TPlugWatch watch_;
    // UI thread only.
    bool connecting_ = false;
    QString connectingNode_;
    bool connectingReturning_ = false;
    // What ran when the cable was pulled.
    bool resumeLiveView_ = false;
    std::optional<TIME_LAPSE_PLAN> resumeTimeLapse_;
    QString watched_ = QStringLiteral("not watched");
    std::optional<TMessage> said_;
    QString saidNode_;
};
