#pragma once
// The main window's installation pictures: window icon, button icons and the spectral strip
// under the spectrum chart's curve.
#include <QImage>

namespace artwork {

QImage program_icon(int side);         // exe_ico.ico: a spectrum ring around a dark disc
QImage wifi_icon(int side);            // wi-fi.png: three arcs over a dot, white
QImage left_arrow_icon(int side);      // left-arrow.png: a white arrow pointing left
QImage zoom_icon(int side, int kind);  // zoom_plus.png (+1), zoom_minus.png (-1), zoom_all.png (0)
QImage folder_icon(int side);          // folder_to_save.png: a folder with a downward arrow
QImage info_icon(int side);            // info.png: a ringed "i"
// spectral_bacground.png: one column per nm from 380 to 780 in its display colour.
QImage spectral_strip(int height);

}  // namespace artwork
