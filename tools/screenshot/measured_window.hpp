#pragma once
// The main window as a newcomer sees it after the first measurement: the program in a
// temporary data folder against the emulated spectrometer (a white LED as its source),
// offscreen, connected, one single measurement taken.
#include <QString>

namespace q58::tools {

// Writes the window as a PNG to `png_path`; false (with the reason on stderr) when the
// measurement did not complete or the file could not be written.
bool render_measured_window(const QString& png_path, int width = 1280, int height = 720);

}  // namespace q58::tools
