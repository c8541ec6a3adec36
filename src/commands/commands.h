// SPDX-License-Identifier: GPL-3.0-or-later
// Command codes and the single slot through which the UI thread posts them.
//
// A code that talks to the device is the little-endian word of the sync byte and the first
// message its procedure sends (CMD_DOWNLOAD 0x21F8 starts with F8 21 00 00); the connection and
// the eight keys use 0xFFE1 to 0xFFE9.
#pragma once

#include <cstdint>

#include "link/protocol.h"

class TMicroscope;

inline constexpr std::uint16_t CMD_DOWNLOAD = HeaderWord(MSG_GET_CATALOGUE);
inline constexpr std::uint16_t CMD_DELETE_PICTURE = HeaderWord(MSG_DELETE_PICTURE);
inline constexpr std::uint16_t CMD_DELETE_ALL = HeaderWord(MSG_DELETE_ALL);
inline constexpr std::uint16_t CMD_UPLOAD = HeaderWord(MSG_PUT_PICTURE);
inline constexpr std::uint16_t CMD_SNAPSHOT = HeaderWord(MSG_GET_SNAPSHOT);
inline constexpr std::uint16_t CMD_STREAM = HeaderWord(MSG_STREAM_START);
inline constexpr std::uint16_t CMD_STREAM_STOP = HeaderWord(MSG_STREAM_STOP);
inline constexpr std::uint16_t CMD_CONNECT = 0xFFE1;
inline constexpr std::uint16_t CMD_KEY_UP = 0xFFE2;
inline constexpr std::uint16_t CMD_KEY_LEFT = 0xFFE3;
inline constexpr std::uint16_t CMD_KEY_CENTRAL = 0xFFE4;
inline constexpr std::uint16_t CMD_KEY_RIGHT = 0xFFE5;
inline constexpr std::uint16_t CMD_KEY_DOWN = 0xFFE6;
inline constexpr std::uint16_t CMD_KEY_ZOOM_OUT = 0xFFE7;
inline constexpr std::uint16_t CMD_KEY_LOCK = 0xFFE8;
inline constexpr std::uint16_t CMD_KEY_ZOOM_IN = 0xFFE9;
// For tools that drive a microscope without the window (from 0xFFF1, apart from the keys): the
// catalogue alone, one given port instead of the scan, and a download of the pictures chosen
// (TCommandState says which).
inline constexpr std::uint16_t CMD_CATALOGUE = 0xFFF1;
inline constexpr std::uint16_t CMD_CONNECT_PORT = 0xFFF2;
inline constexpr std::uint16_t CMD_DOWNLOAD_CHOSEN = 0xFFF3;
// The pictures of the catalogue not downloaded or saved before (the window's "Download new").
inline constexpr std::uint16_t CMD_DOWNLOAD_NEW = 0xFFF4;

// Runs the procedure of code for microscope to its end on the calling thread. CMD_STREAM_STOP, 0
// and codes without a procedure do nothing. False when nothing ran.
bool RunCommand(TMicroscope& microscope, std::uint16_t code);

// Sends one remote-key message (MSG_KEY_UP .. MSG_KEY_ZOOM_IN) and pauses
// TProcedureTimings::KeyPause.
void SendKey(TMicroscope& microscope, std::uint8_t keyMessage);
// Sends MSG_PING and returns at once.
void SendPing(TMicroscope& microscope);
