// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshots: one still picture from the microscope, named after the date, offered for saving.
#pragma once

#include <cstdint>
#include <string>

#include <QDate>

class TMicroscope;

// Snapshots are numbered 0 to SnapshotLimit; at SnapshotLimit the buffer counts as full.
inline constexpr std::uint16_t SnapshotLimit = 65534;
inline constexpr const char* SnapshotFullText = "Image Buffer Full!!";

// How many more snapshots can be numbered once `taken` have been: they are counted from 1 up to
// SnapshotLimit - 1.
std::uint16_t SnapshotsLeft(std::uint16_t taken);
inline constexpr const char* SnapshotQuestionCaption = "Warning";

// "P" + year, month and day without leading zeros or separators + "_" + number: P2024125_3 for
// the third snapshot on 5 December 2024.
std::string SnapshotName(QDate date, std::uint32_t number);

// Sends the snapshot request and waits about 10 s for the receive thread's verdict in
// TransferResult. False when the microscope is stopping.
bool RequestSnapshot(TMicroscope& microscope);

// The procedure of CMD_SNAPSHOT, posted by the window's snapshot sequence once it has armed
// StoreNextFrame (TMicroscope::ArmSnapshot). Requests the picture, counts and names it (from the
// date TCommandState::SnapshotDate gives), and asks the user whether and where to save it:
// SnapshotSaveWanted and SnapshotFileName for the window, SnapshotBusy cleared at every end. A
// request that brought no picture is disarmed and reported instead of offered. The numbers start
// at 1 in every run, so the dialog proposes the snapshot's own name only when no such file is in
// its folder yet, else the next free number on.
void TakeSnapshot(TMicroscope& microscope);
