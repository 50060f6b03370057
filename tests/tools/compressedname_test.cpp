// The classic rule for the names of files compressed beside themselves.
#include "compressedname.h"

#include <gtest/gtest.h>

// Runs a table of paths through CompressedName and checks the new path together with the lost
// character, because 0 is what tells an appended '_' from one that replaced a letter; the row
// number in each message finds the entry that failed.
TEST(ToolsCompressedName, LastCharacterOfTheExtensionIsReplaced) {
  struct TRow {
    const char* Path;
    const char* Compressed;
    char Lost;
  } rows[] = {
      {"README.TXT", "README.TX_", 'T'},
      {"dist/KOPLMA41.EXE", "dist/KOPLMA41.EX_", 'E'},
      {"BWCC.DLL", "BWCC.DL_", 'L'},
      {"A.C", "A.C_", 0},
      {"A.CP", "A.CP_", 0},
      {"NAME.", "NAME._", 0},
      {"README", "README._", 0},
      {"some.dir/README", "some.dir/README._", 0},
      {"archive.tar.gz", "archive.tar.gz_", 0},
      {"notes.text", "notes.tex_", 't'},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    TCompressedName name = CompressedName(rows[row].Path);
    EXPECT_EQ(name.Path, rows[row].Compressed) << "row " << row;
    EXPECT_EQ(name.LostChar, rows[row].Lost) << "row " << row;
  }
}
