// The koplmate_rc tool on real files: include search, depfile, exit status and error form.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class RcTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "rctool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Root = pattern;
    fs::create_directories(Root / "script" / "sub");
    fs::create_directories(Root / "script" / "art");
    fs::create_directories(Root / "shared");
  }
  void TearDown() override { fs::remove_all(Root); }

  void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Runs the tool with `arguments` and gives its exit status; its stderr goes to Errors.
  int Run(const std::string& arguments) {
    std::string command = "'" KOPLMATE_RC_TOOL "' " + arguments + " 2>'" +
                          (Root / "stderr").string() + "'";
    int status = std::system(command.c_str());
    Errors = Read(Root / "stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Path(const char* name) const { return (Root / name).string(); }

  fs::path Root;
  std::string Errors;
};

TEST_F(RcTool, CompilesAndListsEveryInputInTheDepfile) {
  Write(Root / "script" / "main.rc",
        "#include \"sub/ids.h\"\n#include \"common.h\"\n"
        "DIALOG_MAIN DIALOG 0, 0, 100, 50\nBEGIN\n"
        "  PUSHBUTTON \"&Help...\", IDC_HELP, 1, 2, 3, 4\n"
        "  PUSHBUTTON \"&Kopl\", IDC_KOPL, 1, 2, 3, 4\nEND\n"
        "KOPLMATE ICON \"art/k.xpm\"\n");
  Write(Root / "script" / "sub" / "ids.h", "#include \"more.h\"\n#define IDC_KOPL 111\n");
  Write(Root / "script" / "sub" / "more.h", "#define IDC_UNUSED 5\n");
  Write(Root / "shared" / "common.h", "#define IDC_HELP 998\n");
  Write(Root / "script" / "art" / "k.xpm", "/* XPM */");
  std::string output = Path("out.cpp");
  ASSERT_EQ(Run("-I '" + Path("shared") + "' --module sample --depfile '" + Path("out.d") +
                "' -o '" + output + "' '" + Path("script/main.rc") + "'"),
            0)
      << Errors;
  EXPECT_EQ(Errors, "");
  std::string source = Read(output);
  EXPECT_NE(source.find("{\"&Help...\", 998, \"BUTTON\""), std::string::npos) << source;
  EXPECT_NE(source.find("{\"&Kopl\", 111, \"BUTTON\""), std::string::npos) << source;
  EXPECT_NE(source.find("\"sample\""), std::string::npos) << source;
  std::string depfile = Read(Path("out.d"));
  EXPECT_EQ(depfile.find(output + ":"), 0u) << depfile;
  for (const char* input : {"script/main.rc", "script/sub/ids.h", "script/sub/more.h",
                            "shared/common.h", "script/art/k.xpm"}) {
    EXPECT_NE(depfile.find(Path(input)), std::string::npos) << input << " in\n" << depfile;
  }
  EXPECT_FALSE(fs::exists(output + ".tmp"));
}

TEST_F(RcTool, ErrorGivesFileLineAndNoOutput) {
  std::string script = Path("script/bad.rc");
  Write(script, "D DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", IDC_NOWHERE, 0, 0, 1, 1\nEND\n");
  std::string output = Path("bad.cpp");
  EXPECT_EQ(Run("-o '" + output + "' '" + script + "'"), 1);
  EXPECT_EQ(Errors, script + ":3: error: unknown symbol IDC_NOWHERE\n");
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(RcTool, MissingScriptAndBadArgumentsFail) {
  EXPECT_EQ(Run("-o '" + Path("x.cpp") + "' '" + Path("none.rc") + "'"), 1);
  EXPECT_NE(Errors.find("none.rc: error: cannot read the script"), std::string::npos) << Errors;
  EXPECT_EQ(Run("'" + Path("none.rc") + "'"), 2);
  EXPECT_NE(Errors.find("usage:"), std::string::npos) << Errors;
  EXPECT_FALSE(fs::exists(Path("x.cpp")));
}

}  // namespace
