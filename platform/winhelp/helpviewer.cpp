// The help viewer window.
#include "helpviewer.h"

#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "helpaccessible.h"

namespace {

// Shows a help file in a browser and moves between its topics, which are URLs of that file with
// the anchor as fragment. ShowTopic loads a file when its path differs from the last one, then
// looks for the anchor in the loaded document and goes there or to the top. Links and the Back
// button work inside the browser itself. Keyboard moves in the page are passed on to the
// accessibility code.
QUrl TopicUrl(const QString& hostPath, const QString& anchor) {
  QUrl url = QUrl::fromLocalFile(hostPath);
  if (!anchor.isEmpty())
    url.setFragment(anchor);
  return url;
}

// The page: Tab and Shift+Tab walk its links, and each link they reach is announced.
class THelpPage : public QTextBrowser {
 public:
  explicit THelpPage(QWidget* parent) : QTextBrowser(parent) {}

 protected:
  bool focusNextPrevChild(bool next) override {
    // The base class moves the selection to the next link, so the announcement has to follow it.
    const bool moved = QTextBrowser::focusNextPrevChild(next);
    HelpPageFocusMoved(this);
    return moved;
  }
  void focusInEvent(QFocusEvent* event) override {
    // The base class handles the event first; the announcement then looks at the link selected in
    // the focused page.
    QTextBrowser::focusInEvent(event);
    HelpPageFocusMoved(this);
  }
};

}  // namespace

THelpViewer::THelpViewer()
    : Title(new QLabel(this)),
      Back(new QPushButton(QStringLiteral("&Back"), this)),
      Index(new QPushButton(QStringLiteral("&Index"), this)),
      Text(new THelpPage(this)) {
  setWindowTitle(QStringLiteral("Help"));
  QFont titleFont = Title->font();
  titleFont.setBold(true);
  Title->setFont(titleFont);
  // Help files are ours and show only their own topics; no link leaves the viewer.
  Text->setOpenExternalLinks(false);
  InstallHelpPageAccessibility();
  // Marked before UpdateTitle sets the accessible name, which can already make Qt ask for the
  // page's interface.
  MarkHelpPage(Text);
  // No history exists yet; from here on backwardAvailable switches the button.
  Back->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Back);
  buttons->addWidget(Index);
  buttons->addSpacing(12);
  buttons->addWidget(Title, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(Text, 1);
  resize(560, 420);
  connect(Back, &QPushButton::clicked, Text, &QTextBrowser::backward);
  connect(Index, &QPushButton::clicked, this, [this] { ShowIndex(); });
  connect(Text, &QTextBrowser::backwardAvailable, Back, &QPushButton::setEnabled);
}

void THelpViewer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Closing only hides the window. The object stays, and WinHelp shows it again on its next
    // call.
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool THelpViewer::ShowTopic(const QString& hostPath, const QString& anchor, QString& shown) {
  const QFileInfo info(hostPath);
  // Tested before anything is changed, so a failure leaves the shown topic and the title alone.
  if (!info.isFile() || !info.isReadable())
    return false;
  if (hostPath != HostPath) {
    Text->clearHistory();
    // The file is loaded without a fragment first, because HasAnchor and UpdateTitle read the
    // loaded document. The type is given since a name ending in .HLP does not tell Qt that it is
    // HTML.
    Text->setSource(TopicUrl(hostPath, QString()), QTextDocument::HtmlResource);
    // Set before UpdateTitle, which falls back on this path's file name.
    HostPath = hostPath;
    UpdateTitle();
  }
  // If "context-110" is asked for and missing, shown becomes empty and the index appears; the call
  // still succeeds.
  shown = HasAnchor(anchor) ? anchor : QString();
  if (shown.isEmpty())
    ShowIndex();
  else
    Text->setSource(TopicUrl(hostPath, shown), QTextDocument::HtmlResource);
  return true;
}

void THelpViewer::ShowIndex() {
  // Without a fragment the file is already the source, and only the scroll position needs
  // resetting.
  if (Text->source().hasFragment())
    Text->setSource(TopicUrl(HostPath, QString()), QTextDocument::HtmlResource);
  Text->verticalScrollBar()->setValue(0);
}

bool THelpViewer::HasAnchor(const QString& anchor) const {
  if (anchor.isEmpty())
    return false;
  for (QTextBlock block = Text->document()->begin(); block.isValid(); block = block.next()) {
    // An anchor can sit on a block or on a piece of text within it, so both are searched. Whole
    // names are compared: "context-11" does not match "context-110".
    if (block.charFormat().anchorNames().contains(anchor) ||
        block.blockFormat().property(QTextFormat::AnchorName).toStringList().contains(anchor))
      return true;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().anchorNames().contains(anchor))
        return true;
    }
  }
  return false;
}

void THelpViewer::UpdateTitle() {
  const QString documentTitle = Text->documentTitle();
  // An untitled KOPLMA41.HLP gets that name as its heading and "KOPLMA41.HLP - Help" as its
  // caption.
  const QString title =
      documentTitle.isEmpty() ? QFileInfo(HostPath).fileName() : documentTitle;
  Title->setText(title);
  // A screen reader gives this as the document's name.
  Text->setAccessibleName(title);
  // A file's own title is the caption as it stands; a file without one is named by its
  // file name.
  setWindowTitle(documentTitle.isEmpty() ? title + QStringLiteral(" - Help") : title);
}
