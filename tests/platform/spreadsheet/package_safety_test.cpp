// Saving and opening under faults: a save killed at any stage, hostile and huge files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/rtl/AtomicFileWriter.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/spreadsheet/xlsx/Packager.h"
#include "platform/spreadsheet/xlsx/ZipWriter.h"
#include "sheet_support.h"

using namespace qm::spreadsheet;
using sheettest::J;

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const char* killAt = "";
void KillAtStage(const char* stage) {
  if (std::strcmp(stage, killAt) == 0) ::raise(SIGKILL);
}

void Save(const std::string& path, const std::u16string& password, int rows) {
  Application app = Application::Create();
  Workbook b = app.Workbooks().Add();
  Worksheet s = b.WorkSheets()(1);
  for (int r = 1; r <= rows; ++r) s.Cells(r, 1).SetValue(J("秘密の行"));
  b.WorkSheets().Add(s).Cells(1, 1).SetValue("second");
  b.SaveAs(J(path.c_str()), password);
  app.Quit();
}

// Runs fn in a child process; its exit status (or 128 + signal) and peak resident memory.
struct ChildResult {
  int status;
  long maxRssKb;
};
template <class Fn>
ChildResult InChild(Fn fn) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = 1;
    try {
      code = fn();
    } catch (...) {
      code = 2;
    }
    ::_exit(code);
  }
  int status = 0;
  rusage use{};
  ::wait4(pid, &status, 0, &use);
  return {WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), use.ru_maxrss};
}

}  // namespace

TEST(PackageSafety, ASaveKilledAtAnyStageKeepsTheOldFileAndLeavesNothingBehind) {
  for (const bool encrypted : {false, true})
    for (const char* stage : {"writing", "written", "linked"}) {
      SCOPED_TRACE(std::string(stage) + (encrypted ? " encrypted" : " plain"));
      sheettest::TempDir dir;
      const std::string path = dir.File("book.xlsx");
      const std::u16string password = encrypted ? u"pass" : u"";
      Save(path, password, 3);
      const std::string old = Bytes(path);
      killAt = stage;
      const ChildResult child = InChild([&] {
        SetSaveFaultHook(KillAtStage);
        Save(path, password, 2000);
        return 0;
      });
      EXPECT_EQ(child.status, 128 + SIGKILL);
      EXPECT_EQ(Bytes(path), old);
      // Whatever the killed save left: never a readable package of a protected workbook.
      for (const std::string& name : Names(dir.Path())) {
        if (name == "book.xlsx") continue;
        EXPECT_EQ(name.rfind(".~qm-save-", 0), 0u) << name;
        if (encrypted) {
          EXPECT_NE(Bytes(dir.File(name)).substr(0, 2), "PK") << name;
        }
      }
      Save(path, password, 5);  // the next save removes what the dead one left
      EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"book.xlsx"});
      EXPECT_NE(Bytes(path), old);
    }
}

namespace {

// The pipes between a save paused part-way in a child process and the test.
int ready[2], go[2];
void PauseOnce(const char* stage) {
  static bool paused = false;
  if (paused || std::strcmp(stage, "writing") != 0) return;
  paused = true;
  char c = 0;
  if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(1);
}

}  // namespace

TEST(PackageSafety, ASaveInProgressElsewhereIsNotDisturbed) {
  sheettest::TempDir dir;
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  // Another process part-way through a workbook save in the same folder, under a named
  // temporary (as where the file system has no unnamed files).
  const pid_t pid = ::fork();
  if (pid == 0) {
    qm::rtl::AtomicFileWriter::SetUnnamedAllowed(false);
    SetSaveFaultHook(PauseOnce);
    Save(dir.File("book.xlsx"), u"", 2000);
    ::_exit(0);
  }
  // A failed check below must not leave the child waiting.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } reaper{pid};
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(Names(dir.Path()).size(), 1u);
  // A file of the user's own that only starts like a temporary stays too.
  std::ofstream(dir.File(".~qm-save-notes.txt")) << "mine";
  // Saves of both kinds in the folder meanwhile.
  {
    qm::rtl::AtomicFileWriter w(dir.File("other.csv"), "other.csv");
    w.Write("a,b\r\n");
    w.Commit();
  }
  Save(dir.File("other.xlsx"), u"", 1);
  EXPECT_EQ(Names(dir.Path()).size(), 4u);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  reaper.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Bytes(dir.File("book.xlsx")).substr(0, 2), "PK");
  EXPECT_EQ(Names(dir.Path()),
            (std::vector<std::string>{".~qm-save-notes.txt", "book.xlsx", "other.csv", "other.xlsx"}));
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
}

TEST(PackageSafety, HugeAndForeignFilesAreRefusedWithBoundedMemory) {
  sheettest::TempDir dir;
  // A package whose sheet inflates to 256 MB of XML from a small file.
  const std::string bomb = dir.File("bomb.xlsx");
  {
    std::string zip;
    {
      xlsx::ZipWriter z(zip);
      auto part = [&](const char* name, const std::string& text) {
        z.BeginPart(name);
        z.Write(text.data(), text.size());
        z.EndPart();
      };
      part("[Content_Types].xml",
           "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
      part("_rels/.rels",
           "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
      part("xl/workbook.xml",
           "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
           "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
      part("xl/_rels/workbook.xml.rels",
           "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
      z.BeginPart("xl/worksheets/sheet1.xml");
      const std::string head = "<?xml version=\"1.0\"?><worksheet><sheetData>";
      z.Write(head.data(), head.size());
      const std::string rows = [] {
        std::string r;
        while (r.size() < (1 << 20)) r += "<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>";
        return r;
      }();
      for (int i = 0; i < 256; ++i) z.Write(rows.data(), rows.size());
      z.Write("</sheetData></worksheet>", 24);
      z.EndPart();
      z.Close();
    }
    std::ofstream(bomb, std::ios::binary) << zip;
    ASSERT_LT(zip.size(), 4u << 20);
  }
  // 2.5 GB that is no workbook, and 300 MB that starts like one (both sparse).
  const std::string foreign = dir.File("video.xlsx"), big = dir.File("big.xlsx");
  for (const auto& [path, size, head] : {std::tuple{foreign, 2500ll << 20, ""}, std::tuple{big, 300ll << 20, "PK\x03\x04"}}) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head, std::strlen(head)), static_cast<ssize_t>(std::strlen(head)));
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  }
  struct Case {
    std::string path;
    const char* message;
  };
  const Case cases[] = {
      {bomb, "inflates"},
      {foreign, "not an .xlsx workbook"},
      {big, "larger than 256 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ChildResult child = InChild([&] {
      Application app = Application::Create();
      try {
        app.Workbooks().Open(J(c.path.c_str()), true);
      } catch (const ESheetError& e) {
        return std::string(e.what()).find(c.message) != std::string::npos ? 0 : 3;
      }
      return 4;
    });
    EXPECT_EQ(child.status, 0);
    EXPECT_LT(child.maxRssKb, 512 * 1024);
  }
}
