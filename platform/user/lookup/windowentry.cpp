// Window entries as small key=value files with percent-encoded values.
#include "windowentry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include <QByteArray>
#include <QFile>
#include <QList>

namespace {

constexpr qint64 MaxEntrySize = 4096;
// The sum of the bits TakeLine sets, 1 + 2 + 4 + 8 + 16 + 32. A further required key needs the
// next bit, 64, and a sum of 127.
constexpr unsigned AllKeys = 63;

// Encoding keeps a value on its own line whatever it holds: the caption "a=b" followed by a
// newline becomes "a%3Db%0A".
QByteArray Encoded(const std::string& value) {
  return QByteArray::fromStdString(value).toPercentEncoding();
}

std::string Decoded(const QByteArray& value) {
  return QByteArray::fromPercentEncoding(value).toStdString();
}

// Fails on empty text, on anything that is not a decimal number and on overflow.
bool ParseNumber(const QByteArray& text, int64_t& number) {
  bool ok = false;
  number = text.toLongLong(&ok);
  return ok;
}

// Takes one key=value line into the entry; unknown keys are skipped for later versions.
bool TakeLine(const QByteArray& line, TWindowEntry& entry, unsigned& seen) {
  const int equals = line.indexOf('=');
  // Refuses a line without '=' and one with an empty key.
  if (equals <= 0)
    return false;
  const QByteArray key = line.left(equals);
  const QByteArray value = line.mid(equals + 1);
  int64_t number = 0;
  if (key == "class") {
    entry.ClassName = Decoded(value);
    // A repeated key sets the same bit again, and its last value stands.
    seen |= 1u;
  } else if (key == "caption") {
    entry.Caption = Decoded(value);
    seen |= 2u;
  } else if (key == "socket") {
    entry.Socket = Decoded(value);
    seen |= 4u;
  } else if (key == "pid") {
    if (!ParseNumber(value, number) || number <= 0)
      return false;
    entry.Pid = number;
    seen |= 8u;
  } else if (key == "id") {
    // The limit keeps the id within 31 bits, because a remote window's handle stores it shifted
    // left by one in its low 32 bits.
    if (!ParseNumber(value, number) || number < 0 || number > INT32_MAX)
      return false;
    entry.Id = static_cast<uint32_t>(number);
    seen |= 16u;
  } else if (key == "iconic") {
    entry.Iconic = value == "1";
    seen |= 32u;
  }
  return true;
}

}  // namespace

std::string WindowEntryPath(const std::string& directory, int64_t pid, uint32_t id) {
  return directory + "/" + std::to_string(pid) + "-" + std::to_string(id) + ".win";
}

bool WriteWindowEntry(const std::string& path, const TWindowEntry& entry) {
  QByteArray text;
  text += "class=" + Encoded(entry.ClassName) + "\n";
  text += "caption=" + Encoded(entry.Caption) + "\n";
  text += "pid=" + QByteArray::number(static_cast<qlonglong>(entry.Pid)) + "\n";
  text += "id=" + QByteArray::number(entry.Id) + "\n";
  text += QByteArray("iconic=") + (entry.Iconic ? "1" : "0") + "\n";
  text += "socket=" + Encoded(entry.Socket) + "\n";
  // Readers see the old entry or the new one, never part of one. An entry lives only as
  // long as its process, so it is renamed into place without waiting for the disk.
  const std::string temporary = path + ".new";
  // The ".new" ending keeps the unfinished file out of the search for "*.win" names. O_TRUNC
  // reuses one left over from an earlier attempt, and O_NOFOLLOW refuses a symbolic link in its
  // place.
  const int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return false;
  const bool written = write(fd, text.constData(), size_t(text.size())) == text.size();
  // close comes first so that the descriptor is released even after a short write; the rename is
  // reached only when everything before it succeeded.
  if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool ReadWindowEntry(const std::string& path, TWindowEntry& entry) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly) || file.size() > MaxEntrySize)
    return false;
  const QByteArray text = file.read(MaxEntrySize);
  // Filled separately, so the caller's entry stays unchanged when the file is refused.
  TWindowEntry parsed;
  unsigned seen = 0;
  for (const QByteArray& line : text.split('\n')) {
    // The newline ending the last line leaves an empty piece after the split.
    if (line.isEmpty())
      continue;
    if (!TakeLine(line, parsed, seen))
      return false;
  }
  if (seen != AllKeys)
    return false;
  entry = parsed;
  return true;
}
