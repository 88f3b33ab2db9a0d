// The "Menu" commands that act on database files rather than their content:
// Beam Database hands the open file to a nearby-device sender, Delete
// Database removes it (to the desktop's trash), Refresh looks for databases
// again. They run on whatever screen the user is on.
#pragma once

#include <string>

class CBaseDlg;

// Finds a device in range, asking "No devices were found." with Retry and
// Cancel until one is found or the user cancels, then starts the sender on
// the path (as one argument).
void BeamFile(const std::u16string& path);

// Asks to remove the open database; on OK stops the search, deletes the file
// and shows that it is gone; Home then opens another database or shows that
// none is left. A file that cannot be removed gets the system's error box and
// stays open. `screen` may be destroyed on the way.
void DeleteDatabase(CBaseDlg& screen);

// With a database open: rebuilds the catalogue and the screen's database
// menu. With none: opens the first database found, if any.
void Refresh(CBaseDlg& screen);
