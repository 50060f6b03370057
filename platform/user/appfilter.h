// Event filters that watch every object of the application.
#pragma once

#include <QApplication>
#include <QPointer>

// Installs one filter of the class on the application, the first time it is asked for
// once an application exists; the filter goes with the application.
template <typename TFilter>
void InstallApplicationFilter() {
  static QPointer<TFilter> filter;
  if (filter || !qApp) return;
  filter = new TFilter;
  filter->setParent(qApp);
  qApp->installEventFilter(filter);
}
