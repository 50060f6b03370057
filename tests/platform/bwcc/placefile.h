// Copying a built file into a test prefix.
#pragma once

#include <QFile>
#include <QFileInfo>
#include <QDir>

#include <string>

#include "tests/support/files/testprefix.h"

// Copies the host file source to the relative path on drive C: of the prefix.
inline bool PlaceFile(TTestPrefix& prefix, const char* source, const std::string& relative) {
  const QString target = QString::fromStdString(prefix.HostFile('C', relative));
  QDir().mkpath(QFileInfo(target).path());
  QFile::remove(target);
  return QFile::copy(QString::fromLocal8Bit(source), target);
}
