// SPDX-License-Identifier: GPL-3.0-or-later
// A pseudo-terminal pair standing in for a USB serial bridge: the device side holds the master,
// the host opens the slave by path (or by a symbolic link to it).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

class TPty {
public:
    // Creates a raw pty. Null on failure, with the reason in error when given.
    static std::unique_ptr<TPty> Open(std::string* error = nullptr);

    TPty(const TPty&) = delete;
    TPty& operator=(const TPty&) = delete;
    ~TPty();

    int MasterFd() const { return master_; }
    const std::string& SlavePath() const { return slavePath_; }

    // Makes path a symbolic link to the slave (replacing a stale link); removed again on
    // destruction. False on failure.
    bool LinkAt(const std::string& path, std::string* error = nullptr);

    // Bytes written to the master that the host has not read yet; 0 when unknown.
    std::size_t UnreadByHost() const;

    // The cable is pulled: the master closes, the host's next reads and writes fail, and the
    // link is removed so the port no longer opens.
    void HangUp();

private:
    TPty() = default;

    int master_ = -1;
    // Kept open so the master never sees a hang-up when the host closes its side.
    int slaveKeepAlive_ = -1;
    std::string slavePath_;
    std::string linkPath_;
};
