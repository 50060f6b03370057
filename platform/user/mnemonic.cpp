// The mnemonic marks of control texts.
#include "mnemonic.h"

#include <QString>

QString WithoutMnemonic(const QString& text) {
  QString result;
  for (int i = 0; i < text.size(); ++i) {
    // Skipping the mark appends the next character unexamined, so "&&File" gives "&File"; a lone
    // "&" at the end is dropped below.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    else if (text[i] == QLatin1Char('&')) continue;
    result.append(text[i]);
  }
  return result;
}

int MnemonicOf(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      // Without this skip "A&&B&C" would yield B, not C.
      ++i;
      continue;
    }
    return text[i + 1].toUpper().unicode();
  }
  return 0;
}
