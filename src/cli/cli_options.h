// SPDX-License-Identifier: GPL-3.0-or-later
// The command line of loupex-cli: one command and its options, read without touching a device.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pictures/picture_formats.h"

// Exit codes, as --help and the manual page list them.
enum class TExitCode : int {
    Done = 0,
    Usage = 1, // bad arguments, or a picture number the microscope does not hold
    NoMicroscope = 2, // no microscope answered, or the port given cannot be opened
    DeviceFailed = 3, // the device failed, timed out or vanished
    FileProblem = 4, // a file exists (no --force), cannot be written or cannot be read
    Declined = 5, // the user said no, or nobody could be asked
    Interrupted = 130, // Ctrl-C or SIGTERM
};

enum class TCliCommand { Help, Version, Ports, List, Download, Delete, Upload, Snapshot, Key, Frames };

struct CLI_KEY {
    const char* Name;
    std::uint16_t Code; // the command that presses it
};
// The microscope's eight keys by the names the command line takes.
const std::vector<CLI_KEY>& CliKeys();

struct CLI_OPTIONS {
    TCliCommand Command = TCliCommand::Help;
    // --port: a COM number or a device path; none scans every port.
    std::optional<QString> Port;
    bool Json = false;
    bool All = false; // download and delete: every picture
    bool New = false; // download: only those not yet in the folder
    bool Force = false; // replace existing files
    bool Yes = false; // delete without asking
    QString Folder = QStringLiteral("."); // where files go
    TPictureFormat Format = TPictureFormat::Jpeg;
    bool FormatGiven = false;
    std::vector<std::uint32_t> Numbers; // picture numbers
    QString File; // upload
    std::uint16_t KeyCode = 0;
    int FrameCount = 0;
};

struct CLI_PARSED {
    bool Ok = false;
    std::string Error; // why not, for the usage message
    CLI_OPTIONS Options;
};

// arguments without the program's name.
CLI_PARSED ParseCliArguments(const QStringList& arguments);

// The text of --help.
std::string CliUsage();
