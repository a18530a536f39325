#pragma once

// The program from the main window's creation to the end of its message loop;
// QApplication must exist. Returns the exit code.
int StartOmenwick();
