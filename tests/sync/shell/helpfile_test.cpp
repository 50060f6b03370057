// The help file the program ships: every message the program can show is explained, what a
// person cannot guess about drives and settings is there, and every link and context the
// program opens leads to a topic.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Reads the help source whole, in binary mode, so the text holds the file's bytes unchanged. A
// file that cannot be opened gives an empty string, not an error. The tests below then fail on
// their own checks, since nothing can be found in an empty text.
std::string HelpText() {
  std::ifstream file(KOPLMA41_HELP_SOURCE, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The fixed part of each message: the whole text, or the words around the file, directory
// or drive it names.
const char* const Messages[] = {
    "Directory Path 1 is invalid - please respecify",
    "Directory Path 1 is invalid and will not be saved",
    "Does Not Exist.  Do You Wish To Create This Directory?",
    "Cannot Kopl This Directory Pair Since One of The Directories Does Not Exist",
    "Will End This Kopl Without Trying Further Directories",
    "This Directory Pair Will Be Ignored In All Operations - Fix In Your KOPLMATE.INI File.",
    "All Further Directory Pairs Will Be Ignored In All Operations - Fix In Your KOPLMATE.INI File.",
    "Cannot Create Directory",
    "There Are No DirPair Entries In KOPLMATE.INI - See \"Use Batch File Method\" in Help",
    "Koplr Cannot Handle More Than 20 SubDirectories Per Kopl",
    "Koplr Cannot Handle More Than 300 Files in Any Directory",
    "Insufficient Memory Available For This Kopl",
    "Drive Has Insufficient Space For The File Operations Related To The",
    "Directory.  This Directory Will Not Be Kopled.",
    "Is More Than A Factor Of 10 Smaller Than The Old Version Of The File.  Do You Wish To ByPass This File Pair?",
    "Cannot Back Up File",
    "For Reading.",
    "For Writing.",
    "Cannot Execute Copy Of",
    "Erase The File",
    "Cannot Be Deleted",
    "Cannot Be Located - It May Not Have Been Created Yet",
    "Could Not Be Flushed - What Was Written To It May Not All Be On The Disk",
    "Koplr Has Finished The Latest Operation Requested",
    "Option Settings Will Be Used For This Session Only",
    "New Option Settings Have Been Saved As Defaults",
    "New Option Settings Will Be Saved As Defaults",
    "Changes To Directory Selection Modes Or Use Borland Look Graphics Must Be Saved As Default Settings",
    "Current Options Have Been Set In File OPTIONS.UPD In Directory",
    "Error in writing to OPTIONS.UPD - ReSelect Options",
    "There Is An Error In File",
    "Please Reselect And Resave The Options For This File.",
    "Error in KOPLMATE.INI - ReSelect Options",
    "Error in writing to KOPLMATE.INI - ReSelect Options",
    "Replacing KOPLMA82.INI with new KOPLMATE.INI - please reset your Options",
    "Replacing KOPLMATE.INI with upgraded KOPLMATE.INI - please reset your Options",
    "Could Not Find Windows Directory",
    "Koplr Will Restart To Load Changes To KOPLMATE.INI",
    "NOTEPAD.EXE Not Found - Cannot Edit From Inside Koplr",
    "Error Executing NOTEPAD.EXE - Cannot Edit From Inside Koplr",
    "Insufficient Memory To Load NotePad Editor",
    "The Help File KOPLMA41.HLP Cannot Be Found",
};

// The help's own line breaks count as blanks.
std::string Flattened(std::string text) {
  // One blank replaces one line break, so the length and all offsets stay the same: "Cannot
  // Be\nDeleted" becomes "Cannot Be Deleted" and is found. Runs of blanks are not joined, so a
  // message broken before an indented line would not match.
  for (char& c : text) {
    if (c == '\n') c = ' ';
  }
  return text;
}

TEST(ShellHelpFile, ExplainsEveryMessageWithWhatToDo) {
  const std::string help = Flattened(HelpText());
  ASSERT_FALSE(help.empty());
  // The search for messages starts at this topic, so a message quoted only in an earlier topic
  // does not count as explained. The assertion must come first, because a search starting from
  // npos finds nothing and every row would look missing.
  const size_t messagesTopic = help.find("id=\"context-13\"");
  ASSERT_NE(messagesTopic, std::string::npos);
  for (size_t i = 0; i < std::size(Messages); ++i) {
    const std::string message = Messages[i];
    // Each search starts again from the topic and not from the previous hit, so the order of the
    // array need not follow the order of the help.
    const size_t at = help.find(message, messagesTopic);
    ASSERT_NE(at, std::string::npos) << "row " << i << ": " << message;
    // What to do follows the message as its description.
    const size_t advice = help.find("<dd>", at);
    // The next description must come before the next term. With the message at 100, a <dd> at 150
    // and a <dt> at 200 pass, while a <dt> at 130 means the message has no text of its own. After
    // the last term the search for <dt> gives npos, the largest size_t, so a <dd> still passes,
    // and having neither fails.
    EXPECT_LT(advice, help.find("<dt>", at)) << "row " << i << ": " << message;
  }
}

TEST(ShellHelpFile, SaysWhatALinuxUserCannotGuess) {
  const std::string help = Flattened(HelpText());
  const char* const facts[] = {
      "KOPLMATE_PREFIX", "~/.local/share/koplmate", "dosdevices", "/media/", "/run/media/",
      "the first free letter from <code>a:</code>", "is never changed", "drive_c/WINDOWS",
      "<b>KOPLMATE.INI</b>", "<b>WIN.INI</b>", "[HostPrograms]", "NOTEPAD.EXE=gedit --wait",
      "Escape in the main window closes Koplmate as <b>Done</b> does",
      "Enter in the main window runs Kopl", "Escape also closes this help window",
      "Enter opens the drive or directory you chose there",
      "A dialog opens with the focus on the checked choice of its first group",
      "Tab and Shift+Tab move from link to link"};
  // The facts may stand anywhere in the help, but their tags must match exactly. EXPECT lets one
  // run report every missing fact.
  for (size_t i = 0; i < std::size(facts); ++i) {
    EXPECT_NE(help.find(facts[i]), std::string::npos) << "row " << i << ": " << facts[i];
  }
}

// Every link of the file leads to a topic, and so does every context the program opens
// (17: the Options dialog, 18: its part on the include/exclude lists).
TEST(ShellHelpFile, EveryLinkAndContextLeadsToATopic) {
  const std::string help = HelpText();
  std::set<std::string> anchors;
  // Only the inner group captures, so id="context-17" yields context-17, the same form the links
  // yield below. The raw string needs its own delimiter because the pattern itself contains a
  // parenthesis followed by a quote.
  const std::regex anchor(R"re((?:id|name)="(context-\d+)")re");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), anchor); it != std::sregex_iterator(); ++it) {
    anchors.insert((*it)[1]);
  }
  const std::regex link(R"re(href="#(context-\d+)")re");
  int links = 0;
  for (auto it = std::sregex_iterator(help.begin(), help.end(), link); it != std::sregex_iterator(); ++it) {
    // Whole names are compared, so a link to context-1 is not satisfied by an anchor context-17.
    EXPECT_TRUE(anchors.count((*it)[1])) << (*it)[1];
    ++links;
  }
  // Without this a help file in which the pattern matches no link would pass, as the loop would
  // check nothing.
  EXPECT_GT(links, 0);
  for (const char* context : {"context-17", "context-18"}) EXPECT_TRUE(anchors.count(context)) << context;
}

}  // namespace
