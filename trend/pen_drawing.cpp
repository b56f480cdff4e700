#include "trend/series.h"

void CSeries::DrawLinePlot(CDC* /*dc*/) {}
void CSeries::DrawBarPlot(CDC* /*dc*/) {}
