// The help page and its links as a screen reader meets them.
#include "helpaccessible.h"

#include <algorithm>
#include <map>
#include <vector>

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QWindow>

#include "user/accessible.h"

namespace {

// Gives a marked help browser an accessibility interface of its own, with the document's links as
// child objects. HelpPageKind builds the page interface when Qt asks for one. Its queries first
// call Refresh, which rescans the links after a document change, and child() then makes link
// objects as they are asked for. A link has no widget behind it, so both sides judge its focus
// from the browser's text selection. MarkHelpPage has to run before the page's interface is first
// requested, because Qt keeps the interface it made for an object.
constexpr const char* HelpPageProperty = "koplmateHelpPage";

// Start and End are document positions, End being one past the last character. Href stays as
// written in the file, possibly just a fragment.
struct THelpLink {
  int Start = 0;
  int End = 0;
  QString Href;
  QString Text;
};

// The document's links in reading order; the fragments of one link (a bold word inside
// it) make one link.
std::vector<THelpLink> LinksOf(const QTextDocument* document) {
  std::vector<THelpLink> links;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      const QTextCharFormat format = fragment.charFormat();
      // A named anchor without a target also counts as an anchor; its empty href keeps it out of
      // the list.
      const QString href = format.isAnchor() ? format.anchorHref() : QString();
      if (href.isEmpty()) continue;
      const int start = fragment.position();
      const int end = start + fragment.length();
      // Pieces join only when they touch and share a target: "see " at 10 to 14 and a bold "this"
      // at 14 to 18 become one link from 10 to 18. A link running into the next block makes a
      // second entry, since the block separator takes up a position between them.
      if (!links.empty() && links.back().Href == href && links.back().End == start) {
        links.back().End = end;
        links.back().Text += fragment.text();
        continue;
      }
      links.push_back({start, end, href, fragment.text()});
    }
  }
  // Done after joining, because trimming each piece would lose the spaces between them. Start and
  // End still count the original characters.
  for (THelpLink& link : links) link.Text = link.Text.simplified();
  return links;
}

// Where the characters from start to end stand on the screen.
QRect ScreenRect(QTextBrowser* page, int start, int end) {
  QTextCursor from(page->document());
  from.setPosition(start);
  QTextCursor to(page->document());
  to.setPosition(end);
  const QRect first = page->cursorRect(from);
  const QRect last = page->cursorRect(to);
  // On one line the area runs from the start cursor's top left to the end cursor's bottom right.
  // Otherwise it is the box around the two cursor rectangles.
  QRect area = first.top() == last.top() ? QRect(first.topLeft(), last.bottomRight())
                                          : first.united(last);
  // cursorRect answers in viewport coordinates, so the viewport, not the browser, has to do the
  // mapping.
  area.moveTopLeft(page->viewport()->mapToGlobal(area.topLeft()));
  return area;
}

// One link as an accessible object. It holds its own copy of the link and a guarded pointer to the
// page, so it turns invalid rather than dangling when the page is destroyed. The page interface
// registers it and deletes it.
class TLinkAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  TLinkAccessible(QTextBrowser* page, const THelpLink& link) : Page(page), Link(link) {}

  bool isValid() const override { return !Page.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    // The native window belongs to the top-level widget, hence the step through window().
    return Page ? Page->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return Page ? QAccessible::queryAccessibleInterface(Page.data()) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text kind) const override {
    return kind == QAccessible::Name ? Link.Text : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return Page ? ScreenRect(Page, Link.Start, Link.End) : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Link; }

  QAccessible::State state() const override {
    QAccessible::State state;
    if (!Page) {
      state.invalid = true;
      return state;
    }
    state.focusable = true;
    state.linked = true;
    state.readOnly = true;
    const QTextCursor cursor = Page->textCursor();
    // The browser selects the text of the link that Tab reaches, so a selection inside the link
    // counts as its focus. For a link at 10 to 18, a selection of 10 to 18 or 12 to 15 qualifies,
    // 10 to 20 does not. FocusedLink applies the same test; the two must agree.
    state.focused = Page->hasFocus() && cursor.hasSelection() &&
                    cursor.selectionStart() >= Link.Start && cursor.selectionEnd() <= Link.End;
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    // The target is resolved against the current source, so "#context-3" stays in the file being
    // shown.
    if (action == pressAction() && Page) Page->setSource(Page->source().resolved(QUrl(Link.Href)));
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QPointer<QTextBrowser> Page;
  THelpLink Link;
};

// The page: a read-only document with the help file's title as its name, its text for
// reading, and its links as its children. The links are read afresh whenever the
// document has changed.
class THelpPageAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit THelpPageAccessible(QTextBrowser* page) : QAccessibleWidget(page, QAccessible::Document) {}
  // The link objects are registered separately from the page's interface, so they have to be
  // deleted with it.
  ~THelpPageAccessible() override { DropLinks(); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    return state;
  }

  int childCount() const override {
    Refresh();
    return static_cast<int>(Links.size());
  }
  QAccessibleInterface* child(int index) const override {
    Refresh();
    // The bound is checked after Refresh, as an index from before a document change may now be
    // past the end.
    if (index < 0 || index >= static_cast<int>(Links.size())) return nullptr;
    auto known = LinkIds.find(index);
    if (known != LinkIds.end()) return QAccessible::accessibleInterface(known->second);
    auto* link = new TLinkAccessible(Page(), Links[index]);
    // Registering gives the link an id and hands the object to Qt's cache. Keeping the id makes
    // later calls for this index return the same object.
    LinkIds[index] = QAccessible::registerAccessibleInterface(link);
    return link;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    Refresh();
    // Only links already handed out by child() are searched; a caller can hold no others.
    for (const auto& [index, id] : LinkIds) {
      if (QAccessible::accessibleInterface(id) == child) return index;
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // The point is in screen coordinates, as are the link rectangles. The search creates the
    // objects of the links it passes.
    for (int i = 0; i < childCount(); ++i) {
      if (QAccessibleInterface* link = child(i); link && link->rect().contains(x, y)) return link;
    }
    return nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    const int index = FocusedLink();
    return index < 0 ? nullptr : child(index);
  }

  // The link the keyboard has moved to, announced once.
  void FocusMoved() {
    // This has to come before the comparison: it may refresh the links, which resets Announced.
    const int index = FocusedLink();
    if (index == Announced) return;
    // Stored even when it is -1, so that a link left and reached again is announced again: 2, 2,
    // -1, 2 gives two announcements.
    Announced = index;
    if (index < 0) return;
    QAccessibleEvent event(child(index), QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }

  // The text.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
    const QTextCursor cursor = Page()->textCursor();
    // A text cursor has at most one selection, so an index other than 0 gives the empty range 0 to
    // 0.
    const bool any = selectionIndex == 0 && cursor.hasSelection();
    *startOffset = any ? cursor.selectionStart() : 0;
    *endOffset = any ? cursor.selectionEnd() : 0;
  }
  int selectionCount() const override { return Page()->textCursor().hasSelection() ? 1 : 0; }
  // With a single cursor, adding a selection replaces the current one.
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int) override {
    QTextCursor cursor = Page()->textCursor();
    cursor.clearSelection();
    Page()->setTextCursor(cursor);
  }
  void setSelection(int, int startOffset, int endOffset) override {
    QTextCursor cursor(Page()->document());
    // The first call places the anchor, the second moves only the position, which leaves the range
    // between them selected.
    cursor.setPosition(Clamped(startOffset));
    cursor.setPosition(Clamped(endOffset), QTextCursor::KeepAnchor);
    Page()->setTextCursor(cursor);
  }
  int cursorPosition() const override { return Page()->textCursor().position(); }
  void setCursorPosition(int position) override {
    QTextCursor cursor(Page()->document());
    cursor.setPosition(Clamped(position));
    Page()->setTextCursor(cursor);
  }
  QString text(int startOffset, int endOffset) const override {
    const QString all = Page()->document()->toPlainText();
    const int start = std::clamp(startOffset, 0, static_cast<int>(all.size()));
    // The end is held at or above the start, so a reversed range such as 40 to 20 gives an empty
    // string.
    const int end = std::clamp(endOffset, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
  }
  // Qt counts the final paragraph separator too: a document holding "abc" reports 4, and 3 is
  // returned.
  int characterCount() const override { return Page()->document()->characterCount() - 1; }
  QRect characterRect(int offset) const override {
    const int at = Clamped(offset);
    // At the end of the text both positions are the same, and the result is just the cursor's
    // rectangle.
    return ScreenRect(Page(), at, Clamped(at + 1));
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Page()->cursorForPosition(Page()->viewport()->mapFromGlobal(point)).position();
  }
  void scrollToSubstring(int startIndex, int endIndex) override {
    QTextCursor cursor(Page()->document());
    // The end is visited first and the start last, so the cursor comes to rest at the start and
    // that is what stays in view. Any selection is lost.
    cursor.setPosition(Clamped(endIndex));
    Page()->setTextCursor(cursor);
    cursor.setPosition(Clamped(startIndex));
    Page()->setTextCursor(cursor);
    Page()->ensureCursorVisible();
  }
  // The whole text is reported as one run without attributes.
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
  }

  // QAccessibleWidget and the text interface both name text(); a caller asking for the
  // accessible texts gets the widget's.
  using QAccessibleWidget::text;

 private:
  // The cast holds because HelpPageKind constructs this class only for a QTextBrowser.
  QTextBrowser* Page() const { return static_cast<QTextBrowser*>(widget()); }
  int Clamped(int position) const { return std::clamp(position, 0, characterCount()); }

  int FocusedLink() const {
    Refresh();
    const QTextCursor cursor = Page()->textCursor();
    if (!Page()->hasFocus() || !cursor.hasSelection()) return -1;
    for (size_t i = 0; i < Links.size(); ++i) {
      if (cursor.selectionStart() >= Links[i].Start && cursor.selectionEnd() <= Links[i].End) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  void Refresh() const {
    const QTextDocument* document = Page()->document();
    // The revision grows with each change to the document, so an equal pointer and revision mean
    // the stored positions still fit.
    if (document == ReadDocument && document->revision() == ReadRevision) return;
    // The ids are keyed by index into the old list, so they must go before the list is replaced.
    // Announced is reset below for the same reason.
    DropLinks();
    Links = LinksOf(document);
    ReadDocument = document;
    ReadRevision = document->revision();
    Announced = -1;
  }

  void DropLinks() const {
    // This deletes the link objects themselves; pointers obtained from child() before it are dead
    // afterwards.
    for (const auto& [index, id] : LinkIds) QAccessible::deleteAccessibleInterface(id);
    LinkIds.clear();
  }

  mutable std::vector<THelpLink> Links;
  // Link index to registered id, filled by child() only for links that were asked for.
  mutable std::map<int, QAccessible::Id> LinkIds;
  // Null until the first Refresh, which therefore reads the links.
  mutable const QTextDocument* ReadDocument = nullptr;
  mutable int ReadRevision = -1;
  mutable int Announced = -1;
};

QAccessibleInterface* HelpPageKind(const QString&, QObject* object) {
  auto* page = qobject_cast<QTextBrowser*>(object);
  // Returning nullptr declines the object, leaving unmarked browsers and other widgets to other
  // factories.
  if (!page || !page->property(HelpPageProperty).toBool()) return nullptr;
  return new THelpPageAccessible(page);
}

}  // namespace

void InstallHelpPageAccessibility() { InstallAccessibleFactory(HelpPageKind); }

void MarkHelpPage(QTextBrowser* page) { page->setProperty(HelpPageProperty, true); }

void HelpPageFocusMoved(QTextBrowser* page) {
  // The cast gives null when the page has some other interface, for instance because it was not
  // marked.
  auto* accessible = dynamic_cast<THelpPageAccessible*>(QAccessible::queryAccessibleInterface(page));
  if (accessible) accessible->FocusMoved();
}
