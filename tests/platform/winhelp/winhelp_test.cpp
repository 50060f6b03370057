// WinHelp: the viewer at the index and at context topics, its buttons, HELP_QUIT, the
// look-up of the help file, the message for a missing one, and the page as a screen reader
// reads it.
#include "winhelp/winhelp.h"

#include <unistd.h>

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "user/dialogs.h"
#include "platform/winhelp/helpviewer.h"
#include "tests/support/files/testprefix.h"
#include "tests/support/user/scripteduser.h"

namespace {

// A help file whose topics lie far apart, so that showing one scrolls the viewer.
std::string HelpFile(const char* title) {
  std::string html = std::string("<html><head><title>") + title + "</title></head><body>\n"
                     "<h1>Index</h1>\n<p><a href=\"#context-110\">Options</a></p>\n";
  for (int i = 0; i < 80; ++i)
    html += "<p>Filler paragraph " + std::to_string(i) + ".</p>\n";
  html += "<h2><a name=\"context-5\"></a>Directories</h2>\n<p>About directories.</p>\n";
  for (int i = 0; i < 80; ++i)
    html += "<p>More filler " + std::to_string(i) + ".</p>\n";
  html += "<h2 id=\"context-110\">Options</h2>\n<p>About the options.</p>\n";
  for (int i = 0; i < 40; ++i)
    html += "<p>Tail " + std::to_string(i) + ".</p>\n";
  return html + "</body></html>\n";
}

class WinhelpTest : public TPrefixTest {
 protected:
  void SetUp() override {
    WriteHostFile(HostFile('C', "WINDOWS/TESTHELP.HLP"), HelpFile("Koplmate Help"));
  }
  void TearDown() override { WinHelp(nullptr, nullptr, HELP_QUIT, 0); }
  THelpViewer* Viewer() const { return static_cast<THelpViewer*>(HelpViewerWindow()); }
  int ScrollPosition() const {
    QApplication::processEvents();
    return Viewer()->Browser()->verticalScrollBar()->value();
  }

  std::vector<TTranscriptEntry> HelpCalls() const { return User.Shown("Help"); }
  std::vector<TTranscriptEntry> Boxes() const { return User.Shown("MessageBox"); }

  TScriptedUser User;
};

TEST_F(WinhelpTest, IndexOpensTheViewerAtTheTopOfTheFile) {
  ASSERT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_INDEX, 0));
  const THelpTopic topic = CurrentHelpTopic();
  EXPECT_TRUE(topic.Open);
  EXPECT_EQ(topic.File, "TESTHELP.HLP");
  EXPECT_EQ(topic.HostPath, HostFile('C', "WINDOWS/TESTHELP.HLP"));
  EXPECT_EQ(topic.Anchor, "");
  EXPECT_EQ(Viewer()->windowTitle(), "Koplmate Help");
  EXPECT_EQ(ScrollPosition(), 0);
  ASSERT_EQ(HelpCalls().size(), 1u);
  EXPECT_EQ(HelpCalls()[0].HelpCommand, HELP_INDEX);
  EXPECT_EQ(HelpCalls()[0].HelpFile, "TESTHELP.HLP");
}

TEST_F(WinhelpTest, ContextNumberShowsItsTopicOrElseTheIndex) {
  struct TRow {
    unsigned Context;
    const char* Anchor;
    bool Scrolled;
  };
  const TRow rows[] = {{110, "context-110", true}, {5, "context-5", true}, {999, "", false},
                       {110, "context-110", true}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    ASSERT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_CONTEXT, rows[i].Context)) << "row " << i;
    const THelpTopic topic = CurrentHelpTopic();
    EXPECT_EQ(topic.Context, rows[i].Context) << "row " << i;
    EXPECT_EQ(topic.Anchor, rows[i].Anchor) << "row " << i;
    EXPECT_EQ(ScrollPosition() > 0, rows[i].Scrolled) << "row " << i;
  }
  EXPECT_EQ(HelpCalls().back().HelpData, 110u);
}

TEST_F(WinhelpTest, BackAndIndexButtonsMoveThroughTheTopics) {
  ASSERT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_INDEX, 0));
  EXPECT_FALSE(Viewer()->BackButton()->isEnabled());
  ASSERT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_CONTEXT, 110));
  EXPECT_TRUE(Viewer()->BackButton()->isEnabled());
  Viewer()->BackButton()->click();
  EXPECT_EQ(CurrentHelpTopic().Anchor, "");
  ASSERT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_CONTEXT, 5));
  Viewer()->IndexButton()->click();
  EXPECT_EQ(CurrentHelpTopic().Anchor, "");
  EXPECT_EQ(ScrollPosition(), 0);
}

TEST_F(WinhelpTest, QuitClosesTheViewer) {
  ASSERT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_INDEX, 0));
  EXPECT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_QUIT, 0));
  EXPECT_FALSE(CurrentHelpTopic().Open);
  EXPECT_EQ(HelpViewerWindow(), nullptr);
  EXPECT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_QUIT, 0));
  EXPECT_EQ(HelpCalls().back().HelpCommand, HELP_QUIT);
}

TEST_F(WinhelpTest, MissingFileIsReportedAndLeavesTheViewerAsItWas) {
  User.OnMessageBox("Help").Always().Press(IDOK);
  ASSERT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_CONTEXT, 110));
  EXPECT_FALSE(WinHelp(nullptr, "NOHELP.HLP", HELP_INDEX, 0));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].Shown.Caption, "Help");
  EXPECT_EQ(Boxes()[0].Shown.Text, "The Help File NOHELP.HLP Cannot Be Found");
  EXPECT_EQ(Boxes()[0].Shown.Flags, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(CurrentHelpTopic().Anchor, "context-110");
  EXPECT_EQ(CurrentHelpTopic().File, "TESTHELP.HLP");

  EXPECT_FALSE(WinHelp(nullptr, "C:\\NODIR\\TESTHELP.HLP", HELP_INDEX, 0));
  EXPECT_FALSE(WinHelp(nullptr, "C:\\WINDOWS", HELP_INDEX, 0));
  EXPECT_EQ(Boxes().size(), 3u);
  EXPECT_FALSE(WinHelp(nullptr, "TESTHELP.HLP", 0x0105, 0));
  EXPECT_FALSE(WinHelp(nullptr, nullptr, HELP_INDEX, 0));
}

// Removes a file it was given when it goes.
struct TRemoveLater {
  QString Path;
  ~TRemoveLater() { QFile::remove(Path); }
};

TEST_F(WinhelpTest, PlainNameIsLookedForInCurrentThenProgramThenWindowsDirectory) {
  MakeHostDir(HostFile('C', "WORK"));
  ASSERT_EQ(ChDir("C:\\WORK"), DosError::None);
  const QString programDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  // A DOS name of eight characters at most that no other test run uses at the same time.
  const std::string name = "H" + std::to_string(getpid() % 10000000) + ".HLP";
  const std::string programFile = programDir.toStdString() + "/" + name;
  TRemoveLater cleanup{QString::fromStdString(programFile)};
  WriteHostFile(HostFile('C', "WINDOWS/" + name), HelpFile("From Windows"));

  struct TStep {
    std::string HostFile;  // written before the call
    const char* Title;
  };
  const TStep steps[] = {{"", "From Windows"},
                         {programFile, "From Program"},
                         {HostFile('C', "WORK/" + name), "From Current"}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (!steps[i].HostFile.empty())
      WriteHostFile(steps[i].HostFile, HelpFile(steps[i].Title));
    WinHelp(nullptr, nullptr, HELP_QUIT, 0);
    ASSERT_TRUE(WinHelp(nullptr, name.c_str(), HELP_INDEX, 0)) << "step " << i;
    EXPECT_EQ(Viewer()->windowTitle().toStdString(), steps[i].Title) << "step " << i;
  }
  WriteHostFile(HostFile('C', "DOCS/OTHER.HLP"), HelpFile("By Path"));
  ASSERT_TRUE(WinHelp(nullptr, "C:\\DOCS\\OTHER.HLP", HELP_CONTEXT, 5));
  EXPECT_EQ(Viewer()->windowTitle(), "By Path");
  EXPECT_EQ(CurrentHelpTopic().Anchor, "context-5");
}

// A file without a title of its own is named by its file name in the caption.
TEST_F(WinhelpTest, AFileWithoutATitleIsNamedByItsFileName) {
  WriteHostFile(HostFile('C', "WINDOWS/UNTITLED.HLP"), "<html><body><p>Text.</p></body></html>\n");
  ASSERT_TRUE(WinHelp(nullptr, "UNTITLED.HLP", HELP_INDEX, 0));
  EXPECT_EQ(Viewer()->windowTitle(), "UNTITLED.HLP - Help");
}

// Escape closes the viewer wherever the focus is in it, and the next call opens it again.
TEST_F(WinhelpTest, EscapeClosesTheViewer) {
  ASSERT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_CONTEXT, 110));
  QWidget* viewer = Viewer();
  viewer->activateWindow();
  for (QWidget* target : {static_cast<QWidget*>(Viewer()->Browser()), viewer}) {
    ASSERT_TRUE(CurrentHelpTopic().Open);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(CurrentHelpTopic().Open);
    EXPECT_FALSE(viewer->isVisible());
    ASSERT_TRUE(WinHelp(nullptr, "TESTHELP.HLP", HELP_INDEX, 0));
  }
}

// A page with three links, one of them with a bold word in it, between plain text.
const char* const LinkPage =
    "<html><head><title>Link Help</title></head><body>\n"
    "<h1>Index</h1>\n<p>Read <a href=\"#context-1\">First topic</a> or\n"
    "<a href=\"#context-2\">The <b>second</b> topic</a>.</p>\n"
    "<ul><li><a href=\"#context-3\">Third topic</a></li></ul>\n"
    "<h2 id=\"context-1\">First</h2><p>One.</p>\n<h2 id=\"context-2\">Second</h2><p>Two.</p>\n"
    "<h2 id=\"context-3\">Third</h2><p>Three.</p>\n</body></html>\n";

// The page is a document under the file's title, with its text to read and its links as
// its children, each a link under its own text.
TEST_F(WinhelpTest, ThePageIsANamedDocumentWhoseChildrenAreItsLinks) {
  WriteHostFile(HostFile('C', "WINDOWS/LINKS.HLP"), LinkPage);
  ASSERT_TRUE(WinHelp(nullptr, "LINKS.HLP", HELP_INDEX, 0));
  QAccessibleInterface* page = QAccessible::queryAccessibleInterface(Viewer()->Browser());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->role(), QAccessible::Document);
  EXPECT_EQ(page->text(QAccessible::Name).toStdString(), "Link Help");
  ASSERT_NE(page->textInterface(), nullptr);
  EXPECT_TRUE(page->textInterface()->text(0, page->textInterface()->characterCount()).startsWith("Index"));
  const char* const links[] = {"First topic", "The second topic", "Third topic"};
  ASSERT_EQ(page->childCount(), 3);
  for (int i = 0; i < 3; ++i) {
    QAccessibleInterface* link = page->child(i);
    ASSERT_NE(link, nullptr) << i;
    EXPECT_EQ(link->role(), QAccessible::Link) << i;
    EXPECT_EQ(link->text(QAccessible::Name).toStdString(), links[i]) << i;
    EXPECT_EQ(link->parent(), page) << i;
    EXPECT_EQ(page->indexOfChild(link), i) << i;
  }
  // Pressing a link through the interface follows it, as Enter or a click does.
  ASSERT_NE(page->child(1)->actionInterface(), nullptr);
  page->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(CurrentHelpTopic().Anchor, "context-2");
}

// Tab and Shift+Tab move the focus over the links. The page then has the link as its
// focused child, the object its focus event names to a screen reader: a link under its
// text.
TEST_F(WinhelpTest, TheFocusMovingOverTheLinksIsOnEachLinkInTurn) {
  WriteHostFile(HostFile('C', "WINDOWS/LINKS.HLP"), LinkPage);
  ASSERT_TRUE(WinHelp(nullptr, "LINKS.HLP", HELP_INDEX, 0));
  QTextBrowser* page = Viewer()->Browser();
  QApplication::setActiveWindow(Viewer());
  page->setFocus();
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(page);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->focusChild(), nullptr) << "no link has the focus yet";
  const std::pair<Qt::KeyboardModifiers, const char*> steps[] = {
      {Qt::NoModifier, "First topic"}, {Qt::NoModifier, "The second topic"},
      {Qt::NoModifier, "Third topic"}, {Qt::ShiftModifier, "The second topic"}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    QTest::keyClick(page, Qt::Key_Tab, steps[i].first);
    QAccessibleInterface* focused = accessible->focusChild();
    ASSERT_NE(focused, nullptr) << "step " << i;
    EXPECT_EQ(focused->role(), QAccessible::Link) << "step " << i;
    EXPECT_EQ(focused->text(QAccessible::Name).toStdString(), steps[i].second) << "step " << i;
    EXPECT_TRUE(focused->state().focused) << "step " << i;
    for (int other = 0; other < accessible->childCount(); ++other) {
      if (accessible->child(other) != focused) {
        EXPECT_FALSE(accessible->child(other)->state().focused) << "step " << i;
      }
    }
  }
  // Enter follows the link that has the focus.
  QTest::keyClick(page, Qt::Key_Return);
  EXPECT_EQ(CurrentHelpTopic().Anchor, "context-2");
}

}  // namespace
