// What the built-in control classes share.
#include "controlkinds.h"

#include <cstring>

#include "user/codepage.h"
#include "windowrecord.h"

namespace {

// Byte order with the letters A to Z folded.
int CompareFolded(const QString& a, const QString& b) {
  // std::string compares bytes as unsigned values, so bytes above 127 sort after the ASCII ones,
  // and Upper leaves their case alone.
  std::string left = Upper(ToAnsi(a).c_str());
  std::string right = Upper(ToAnsi(b).c_str());
  return left.compare(right);
}

}  // namespace

std::string Upper(const char* text) {
  std::string result = text ? text : "";
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

uint32_t StyleOf(QWidget* control) {
  TWindowRecord* record = RecordOf(control);
  return record ? record->Style : 0;
}

int SortedPosition(const QStringList& items, const QString& text) {
  // The walk stops at the first item that sorts after text, so items must already be in this
  // order: "BETA" in Apple, beta, Cat gives 2.
  int position = 0;
  while (position < items.size() && CompareFolded(items[position], text) <= 0) ++position;
  return position;
}

int CopyItemText(const QString& text, LPARAM buffer) {
  std::string bytes = ToAnsi(text);
  // The buffer must have room for the text and its zero; the length returned leaves the zero out.
  if (buffer) std::memcpy(reinterpret_cast<char*>(buffer), bytes.c_str(), bytes.size() + 1);
  return static_cast<int>(bytes.size());
}

QString TextArgument(LPARAM lParam) { return ToQString(reinterpret_cast<const char*>(lParam)); }

// The signed step keeps a WPARAM of -1 as index -1.
int IndexArgument(WPARAM wParam) { return static_cast<int>(static_cast<intptr_t>(wParam)); }
