// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/commands.h"

#include <array>
#include <chrono>
#include <string>

#include "commands/connection.h"
#include "commands/deletion.h"
#include "commands/download.h"
#include "commands/live_view.h"
#include "commands/microscope.h"
#include "commands/snapshot.h"
#include "commands/upload.h"
#include "texts/message_boxes.h"

namespace {

// Pairs a remote-key command code with the one-byte message the device gets for it and the text
// written to the log when it is sent.
struct KEY_COMMAND {
    std::uint16_t Code;
    std::uint8_t Message;
    const char* TraceText;
};

// Each key message appears here once, so SendKey logs exactly one line per key; a message listed
// twice would be logged twice.
constexpr std::array<KEY_COMMAND, 8> KeyCommands { {
    { CMD_KEY_UP, MSG_KEY_UP, "Key1 press" },
    { CMD_KEY_LEFT, MSG_KEY_LEFT, "Key2 press" },
    { CMD_KEY_CENTRAL, MSG_KEY_CENTRAL, "Key3 press" },
    { CMD_KEY_RIGHT, MSG_KEY_RIGHT, "Key4 press" },
    { CMD_KEY_DOWN, MSG_KEY_DOWN, "Key5 press" },
    { CMD_KEY_ZOOM_OUT, MSG_KEY_ZOOM_OUT, "Key6 press" },
    { CMD_KEY_LOCK, MSG_KEY_LOCK, "Key7 press" },
    { CMD_KEY_ZOOM_IN, MSG_KEY_ZOOM_IN, "Key8 press" },
} };

using TCommandProcedure = void (*)(TMicroscope&);

// One posted code and the procedure that RunCommand runs for it on the command thread.
struct COMMAND_ENTRY {
    std::uint16_t Code;
    TCommandProcedure Procedure; // null: the code only ends a running stream
    const char* Name; // for the log
};

// Every code that a control or timer posts. CMD_STREAM_STOP has no procedure by design: posting
// it only ends a running stream.
constexpr std::array<COMMAND_ENTRY, 12> DeviceCommands { {
    { CMD_DOWNLOAD, DownloadCatalogue, "download" },
    { CMD_DELETE_PICTURE, DeleteSelectedPicture, "delete picture" },
    { CMD_DELETE_ALL, DeleteAllPictures, "delete all" },
    { CMD_UPLOAD, UploadPicture, "upload" },
    { CMD_SNAPSHOT, TakeSnapshot, "snapshot" },
    { CMD_STREAM, StreamLive, "live view" },
    { CMD_STREAM_STOP, nullptr, "stream stop" },
    { CMD_CONNECT, ConnectDevice, "connect" },
    { CMD_CATALOGUE, ReadCatalogue, "catalogue" },
    { CMD_CONNECT_PORT, ConnectChosenPort, "connect to a chosen port" },
    { CMD_DOWNLOAD_CHOSEN, DownloadChosenPictures, "download chosen pictures" },
    { CMD_DOWNLOAD_NEW, DownloadNewPictures, "download new pictures" },
} };

} // namespace

// The key is logged, written, then followed by KeyPause; a cancelled or aborted sleep only ends
// the pause early, since nothing is left to do after the write.
void SendKey(TMicroscope& microscope, std::uint8_t keyMessage)
{
    // A message missing from KeyCommands is still sent, just without a log line.
    for (const KEY_COMMAND& key : KeyCommands)
        if (key.Message == keyMessage)
            Trace(key.TraceText);
    microscope.Port().WriteMessage(keyMessage);
    (void)microscope.State().CommandSleep(microscope.State().ProcedureTimings().KeyPause);
}

void SendPing(TMicroscope& microscope)
{
    microscope.Port().WriteMessage(MSG_PING);
}

// Key codes are matched first, then DeviceCommands. CMD_STREAM_STOP fails the Procedure test and
// falls through to false, like 0 and unknown codes. For example, 0xFFE4 sends MSG_KEY_CENTRAL and
// returns true.
bool RunCommand(TMicroscope& microscope, std::uint16_t code)
{
    for (const KEY_COMMAND& key : KeyCommands) {
        if (key.Code == code) {
            SendKey(microscope, key.Message);
            return true;
        }
    }
    for (const COMMAND_ENTRY& command : DeviceCommands) {
        if (command.Code == code && command.Procedure) {
            // The timing uses steady_clock, so a change to the system clock during a long download
            // cannot distort the logged duration.
            const auto start = std::chrono::steady_clock::now();
            Trace(std::string(command.Name) + ": started");
            command.Procedure(microscope);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            // The "cancelled" suffix marks a procedure that may have stopped early because
            // CancelCommands ran at shutdown.
            Trace(std::string(command.Name) + ": ended after " + std::to_string(took.count())
                + " ms" + (microscope.State().CommandsCancelled() ? ", cancelled" : ""));
            return true;
        }
    }
    return false;
}
