// SPDX-License-Identifier: GPL-3.0-or-later
// Microscopes plugged in and pulled out, as a device watch announces them: which appearance is
// worth a connection, on exactly which port, and whether it is the microscope whose cable was
// pulled while it worked. It decides and says so; connecting is the listener's.
//
// It lives on the UI thread. The source's handle is waited on by the event loop (no timer), so a
// window with nothing plugged in sleeps.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/device_watch.h"

// Who a microscope is, as far as the system says: its bridge's serial number when it has one,
// else the socket it is plugged into (a by-path name).
struct PLUG_IDENTITY {
    std::string Serial;
    std::string ByPath;
    // Nothing to tell it by.
    bool Unknown() const { return Serial.empty() && ByPath.empty(); }
    bool Matches(const platform::DEVICE_EVENT& event) const;
};

// What an appearance came to when it brought no connection.
enum class TPlugNote {
    PluggedIn, // connecting on plug-in is off: Connect takes it
    OtherKept, // one is connected (or connecting): the new one is left alone
    NotTheLost, // the pulled microscope is awaited: another one is left alone
};

class TPlugWatch : public QObject {
    Q_OBJECT

public:
    explicit TPlugWatch(QObject* parent = nullptr);
    ~TPlugWatch() override;
    TPlugWatch(const TPlugWatch&) = delete;
    TPlugWatch& operator=(const TPlugWatch&) = delete;

    // Watches source from now on, instead of any earlier one; the devices there now are learnt,
    // none is connected to. Null: watches nothing.
    void Watch(std::unique_ptr<platform::TDeviceWatchSource> source);
    bool Watching() const { return source_ != nullptr; }

    // Connecting to a microscope that appears; on unless set otherwise.
    void SetAutoConnect(bool on);
    bool AutoConnect() const { return autoConnect_; }
    // Asked before a connection is wanted: true while a port is open or being opened.
    void SetBusyCheck(std::function<bool()> busy) { busy_ = std::move(busy); }

    // The microscope on portName (the name its port was opened by) vanished while connected: it
    // is awaited, and only it is connected to when it comes back. False, and nothing awaited,
    // when the watch never saw that device or cannot tell it apart.
    bool AwaitLost(const std::string& portName);
    // Who the microscope on portName (the name its port was opened by) is, as last seen there;
    // none when the watch never saw a microscope under that name.
    std::optional<PLUG_IDENTITY> IdentityOf(const std::string& portName) const;
    // The user connected or disconnected by hand, or the awaited one is back: nothing awaited.
    void ForgetLost() { lost_.reset(); }
    bool AwaitingLost() const { return lost_.has_value(); }

    // Handles what the source has pending (the event loop calls it when the handle is ready).
    void ReadPending();

signals:
    // Connect on exactly this COM port number. returning: it is the awaited microscope.
    void ConnectWanted(int portNumber, const QString& node, bool returning);
    void Noted(TPlugNote note, const QString& node);

private:
    void Handle(const platform::DEVICE_EVENT& event);

    std::unique_ptr<platform::TDeviceWatchSource> source_;
    std::unique_ptr<QObject> notifier_;
    bool autoConnect_ = true;
    std::function<bool()> busy_;
    // What was seen last under each name of a microscope's (its node and links), so the device
    // of a port that just vanished can still be told, whichever news came first.
    std::map<std::string, PLUG_IDENTITY> seen_;
    std::optional<PLUG_IDENTITY> lost_;
};

// Calls ready on context's thread whenever handle (a descriptor on POSIX, an event HANDLE on
// Windows) is ready, through the event loop. Gone with the object returned.
std::unique_ptr<QObject> NotifyWhenReady(
    platform::DeviceWatchHandle handle, std::function<void()> ready);
