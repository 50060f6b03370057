// What a screen reader finds in the help viewer's page: a document under the help file's
// title whose links are its children, each a link under its own text.
#pragma once

class QTextBrowser;

// Makes the page's accessibility interface the help page's own, once per process. Only
// browsers marked by MarkHelpPage get it.
void InstallHelpPageAccessibility();
void MarkHelpPage(QTextBrowser* page);

// The keyboard moved the page's focus (Tab, Shift+Tab between its links): a link that now
// has it is announced as the focused object. Nothing when no link has it, or when it is
// the link announced last.
void HelpPageFocusMoved(QTextBrowser* page);
