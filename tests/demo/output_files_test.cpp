// The demo's output files: two names for one file, and a write that is cut short.
#include <gtest/gtest.h>

#include "output_files.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

class OutputFolder : public testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/framekit-outputs-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr) << std::strerror(errno);
    folder = name;
  }
  void TearDown() override {
    for (const std::string& name : entries()) unlink((folder + "/" + name).c_str());
    rmdir(folder.c_str());
  }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
      while (dirent* e = readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          names.insert(e->d_name);
      closedir(dir);
    }
    return names;
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
  }
  std::string folder;
};

TEST_F(OutputFolder, TwoNamesOfOneFileAreTheSameOutput) {
  const std::string file = folder + "/file", other = folder + "/other";
  write(file, "x");
  write(other, "y");
  ASSERT_EQ(symlink(file.c_str(), (folder + "/link").c_str()), 0);
  ASSERT_EQ(link(file.c_str(), (folder + "/hard").c_str()), 0);
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {file, file, true},
      {file, folder + "/./file", true},
      {file, folder + "/link", true},
      {file, folder + "/hard", true},
      {folder + "/fresh", folder + "//fresh", true},  // neither there yet
      {file, other, false},
      {folder + "/fresh", folder + "/fresh2", false},
      {file, folder + "/fresh", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " and " + c.b);
    EXPECT_EQ(demo::same_output_file(c.a, c.b), c.same);
    EXPECT_EQ(demo::same_output_file(c.b, c.a), c.same);
  }
}

TEST_F(OutputFolder, AWriteLeavesTheWholeTextOrTheEarlierFile) {
  const std::string file = folder + "/timeline.csv", link = folder + "/link.csv";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  const std::string text(4096, 'a');

  // A link that leads nowhere yet is refused, as the screenshot refuses it.
  EXPECT_EQ(demo::write_file_whole(link, text), std::strerror(ENOENT));
  // A new file, and a file replaced through its link: the link stays a link.
  EXPECT_EQ(demo::write_file_whole(file, text), "");
  EXPECT_EQ(read(file), text);
  write(file, "earlier");
  EXPECT_EQ(demo::write_file_whole(link, text), "");
  EXPECT_EQ(read(file), text);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // Made as any new file is: what the umask leaves of 0666.
  const mode_t mask = umask(022);
  umask(mask);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  // The disk fills up (here: the file size limit) in the middle of the text.
  write(file, "earlier");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string problem = demo::write_file_whole(file, text);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(problem, std::strerror(EFBIG));
  EXPECT_EQ(read(file), "earlier");
  // Nothing half written is left.
  EXPECT_EQ(entries(), (std::set<std::string>{"link.csv", "timeline.csv"}));

  // A folder that takes no new file: the host's reason, nothing written.
  EXPECT_EQ(demo::write_file_whole(folder + "/missing/t.csv", text), std::strerror(ENOENT));
}

}  // namespace
