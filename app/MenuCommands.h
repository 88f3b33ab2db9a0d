// What the common items of every screen's "Menu" do: About and Options run
// their dialogs modally over the screen, Beam, Delete and Refresh act on
// database files (DatabaseCommands.h). The application installs them in the
// screen base once it exists.
#pragma once

void InstallMenuCommands();
