// The mnemonic marks of control texts: "&" before the letter that selects the control,
// "&&" for an "&" itself.
#pragma once

class QString;

// The text of a static or button with the mnemonic marks taken out ("&&" stays "&").
QString WithoutMnemonic(const QString& text);
// The mnemonic letter of a text, upper case, or 0.
int MnemonicOf(const QString& text);
