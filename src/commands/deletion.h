// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting pictures in the microscope after the user has confirmed, and the computer's copies
// with them: the row, the PictureList entry, the catalogue entry and the working picture file.
#pragma once

class TMicroscope;

// MSG_DELETE_PICTURE goes out this many times, with TProcedureTimings::DeletePicturePause after
// each.
inline constexpr int DeletePictureRepeats = 3;

// The procedure of CMD_DELETE_PICTURE: the picture of the selected row, after message 13.
void DeleteSelectedPicture(TMicroscope& microscope);
// The procedure of CMD_DELETE_ALL: every picture, after message 10. The working files go
// whatever row is selected.
void DeleteAllPictures(TMicroscope& microscope);
