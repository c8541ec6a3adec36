// SPDX-License-Identifier: GPL-3.0-or-later
// The message boxes the whole program talks to the user with, and the trace hook.
#pragma once

#include <string>
#include <string_view>

#include <QString>

class TUiBridge;

// Windows message-box flags and button codes, kept because callers and tests speak in them.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

inline constexpr const char* MessageBoxCaption = "Digital Microscope";

// The boxes' caption in the current language.
QString MessageBoxCaptionText();

// Each shown through ui, the bridge of the microscope (or window) that speaks.
int InfoBox(TUiBridge& ui, const std::string& text);
int ErrorBox(TUiBridge& ui, const std::string& text);
// 1 (IDOK) means go ahead; anything else gives up.
int ConfirmBox(TUiBridge& ui, const std::string& text);

// The error box for a device that says its memory is full.
void MemoryFullBox(TUiBridge& ui);

// A note of the command procedures for the log (platform::Trace).
void Trace(std::string_view text);
