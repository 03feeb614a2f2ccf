// Precompiled for the libraries with widgets: the core set, Qt Widgets and QCustomPlot.
#pragma once
#include "core.hpp"

#include <QtWidgets>
#include <qcustomplot.h>
