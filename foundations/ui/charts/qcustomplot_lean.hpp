#pragma once
// QCustomPlot's header without the whole of Qt. It includes the print-support umbrella, which
// brings every Core, Gui and Widgets header and tripled the compile time of each file that
// includes the chart layer, though its declarations need none of them. Skipping the umbrella
// through its include guard leaves the Qt headers QCustomPlot names itself; a file that uses
// another Qt class includes its header. Include this instead of <qcustomplot.h>.
#ifndef QT_QTPRINTSUPPORT_MODULE_H
#define QT_QTPRINTSUPPORT_MODULE_H
#define Q58_QCUSTOMPLOT_SKIPS_PRINT_UMBRELLA
#endif

#include <qcustomplot.h>

#ifdef Q58_QCUSTOMPLOT_SKIPS_PRINT_UMBRELLA
#undef QT_QTPRINTSUPPORT_MODULE_H
#undef Q58_QCUSTOMPLOT_SKIPS_PRINT_UMBRELLA
#endif
