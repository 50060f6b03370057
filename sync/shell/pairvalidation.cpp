// The existence test, the creation question and the answers' messages for a directory pair.
#include "sync/shell/pairvalidation.h"

#include <algorithm>
#include <cstring>

#include "shared/dialogservices.h"
#include "kernel/dirpath.h"
#include "kernel/fileservices.h"
#include "shared/textbuffer.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"

namespace {

constexpr const char* InvalidCaption = "Directory Path Invalid";

// The messages that differ between checking a listed pair and checking a pair to be run.
struct TRefusalTexts {
  const char* WhenNo;
  const char* WhenCancel;
};

const TRefusalTexts ListingTexts = {
    "This Directory Pair Will Be Ignored In All Operations - Fix In Your KOPLMATE.INI File.",
    "All Further Directory Pairs Will Be Ignored In All Operations - Fix In Your KOPLMATE.INI "
    "File.",
};
const TRefusalTexts RunTexts = {
    "Cannot Kopl This Directory Pair Since One of The Directories Does Not Exist",
    "Will End This Kopl Without Trying Further Directories",
};

// An empty text names no directory, however the current directory stands.
bool DirectoryExists(const std::string& directory) {
  return !directory.empty() && ChDir(directory.c_str()) == DosError::None;
}

int AskToCreate(const std::string& directory) {
  if (Settings.Options.CreateNewDir != 0) return IDYES;
  TTextBuffer question(255);
  question.Append("The Directory Path ");
  question.Append(directory.c_str());
  question.Append(" Does Not Exist.  Do You Wish To Create This Directory?");
  return MessageBox(nullptr, question.Text(), InvalidCaption, MB_YESNOCANCEL | MB_ICONQUESTION);
}

// Checks one directory; false when it is missing and was not made.
bool CheckDirectory(const std::string& directory, const TRefusalTexts& texts) {
  if (DirectoryExists(directory)) return true;
  // An empty text is refused as a No answer would be: there is nothing to offer to create.
  int answer = directory.empty() ? IDNO : AskToCreate(directory);
  if (answer == IDYES) {
    DirCreateOK = 1;
    CreateDirectoryPath(directory.c_str());
    if (DirCreateOK == 1) return true;
    MessageBox(nullptr, "Cannot Create Directory", "Error", MB_ICONEXCLAMATION);
    Program.PairValid = 0;
    return false;
  }
  Program.PairValid = 0;
  if (answer == IDCANCEL) {
    MessageBox(nullptr, texts.WhenCancel, InvalidCaption, MB_ICONINFORMATION);
    Program.StopAllPairs = 1;
    return false;
  }
  MessageBox(nullptr, texts.WhenNo, InvalidCaption, MB_ICONINFORMATION);
  return false;
}

}  // namespace

void SplitPairText(const char* pair, std::string& dir1, std::string& dir2) {
  std::string text(pair, strnlen(pair, 160));
  // Without a space, nothing stands before it: Dir1 is empty and the whole text is Dir2.
  size_t space = text.find(' ');
  if (space == std::string::npos) {
    dir1.clear();
    dir2 = text.substr(0, DirTextLength);
    return;
  }
  dir1 = text.substr(0, std::min(space, static_cast<size_t>(DirTextLength)));
  dir2 = text.substr(space + 1, DirTextLength);
}

void ValidatePair(const char* pair) {
  std::string dir1, dir2;
  SplitPairText(pair, dir1, dir2);
  if (!CheckDirectory(dir1, ListingTexts)) return;
  CheckDirectory(dir2, ListingTexts);
}

void ValidateDirectory(const char* directory) {
  std::string text(directory, strnlen(directory, DirTextLength));
  CheckDirectory(text, RunTexts);
}
