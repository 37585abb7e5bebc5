#pragma once

#include <QIcon>
#include <QPixmap>

// The program's icon (from the resources).
QIcon ProgramIcon();

// The glyph of an OK button: a green check mark.
QIcon CheckMarkIcon();

// The glyph of a close button: an open door.
QIcon DoorIcon();

// A drying oven with the web running through it from the unwind roll to the rewind
// roll, 317 x 136 pixels.
QPixmap OvenPicture();
