#pragma once
// Sections of the chart gallery: each renders its charts into the output folder.
#include <QDir>
#include <QString>

namespace q58::tools {

// Writes one PNG per chart into `out`; returns the number of files written.
int render_foundations_charts(const QDir& out);
// `files_dir` is the installation tree holding the chart backgrounds.
int render_colorimetry_charts(const QDir& out, const QString& files_dir);

int render_illuminance_charts(const QDir& out);

// The main window's spectrum chart and result views for two measured-like spectra.
int render_main_window_charts(const QDir& out, const QString& files_dir);
// The visualiser's views of the distribution in the IES file `distribution`.
int render_visualiser_views(const QDir& out, const QString& distribution);

void note_written(const QString& path);

}  // namespace q58::tools
