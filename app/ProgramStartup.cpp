#include "app/ProgramStartup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/AllForms.h"
#include "app/Forms.h"
#include "app/TestEventLog.h"
#include "app/ULogShowForm.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEdit.h"
#include "platform/instance/Instance.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StatementWait.h"
#include "scheduler/UScheduleForm.h"

namespace {

std::vector<AnsiString> g_args;

constexpr int kFindWindowRetryMs = 10000;  // the running copy may still be starting
constexpr int kQueueLockMs = 10000;        // the queue is held only for a moment

// Tells the user that the path did not reach the running copy.
void ReportUndelivered(const AnsiString& path) {
  const AnsiString text = SJ("起動中のQuarrymindにファイルを渡せませんでした。") + "\r\n" + path;
  std::fprintf(stderr, "quarrymind: %s\n", qm::rtl::Cp932ToUtf8(text).c_str());
  qm::app::LogTestEvent("handoff-failed " + path);
  // Under the test event log the line above is the report; otherwise a box says it.
  const char* log = std::getenv("QM_TEST_EVENT_LOG");
  if (log && *log) return;
  int argc = 1;
  static char name[] = "quarrymind";
  static char* argv[] = {name, nullptr};
  Application->Initialize(argc, argv);
  MessageDlg(text, mtError, mbOK);
  Application->Destroy();
  qm::ui::ShutdownQtApplication();
}

// Hands path to the running copy: it waits in the queue until the running copy opens it.
// False when there is no running window to take it or the queue cannot be written.
bool HandOver(const AnsiString& pending) {
  AnsiString path = Trim(pending).empty() ? pending : ExpandFileName(pending);
  HWND window = nullptr;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFindWindowRetryMs);
  while (!(window = FindWindowA(nullptr, "Quarrymind"))) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!qm::instance::QueueHandOff(path, kQueueLockMs)) return false;
  // Delivered; the rest only brings the window forward (a busy copy answers later).
  HWND owner = GetWindow(window, GW_OWNER);
  if (IsIconic(owner)) OpenIcon(owner);
  SetForegroundWindow(owner);
  return true;
}

// Opens every queued path, oldest first: each goes through TempFilePath to the
// activation handler, as a single hand-off does.
void OpenHandedOverPaths() {
  static bool running = false;
  if (running || !Quarrymind || Application->Terminated()) return;  // the running loop takes the rest
  running = true;
  try {
    std::string path;
    while (qm::instance::TakeHandOff(path, kQueueLockMs)) {
      TRegistry reg;
      reg.RootKey = HKEY_CLASSES_ROOT;
      if (!reg.KeyExists("QuarrymindOpen")) continue;
      // A path still waiting there (the program's own argument) goes first.
      reg.OpenKey("QuarrymindOpen", false);
      if (!Trim(reg.ReadString("TempFilePath")).empty()) Application->DoActivate();
      reg.WriteString("TempFilePath", path);
      Application->DoActivate();
      if (Application->Terminated()) break;
    }
  } catch (...) {
    running = false;
    throw;
  }
  running = false;
}

void PublishMainWindow() {
  qm::instance::WindowCallbacks callbacks;
  callbacks.isIconic = [] { return Quarrymind && Quarrymind->Minimized(); };
  callbacks.restore = [] {
    if (Quarrymind) Quarrymind->Restore();
  };
  callbacks.foreground = [] {
    if (!Quarrymind) return;
    Quarrymind->BringToFront();
    Application->DoActivate();
    qm::ui::Dispatch(nullptr, [] { OpenHandedOverPaths(); });
  };
  callbacks.requesterGone = [] { qm::ui::Dispatch(nullptr, [] { OpenHandedOverPaths(); }); };
  qm::instance::PublishWindow("Quarrymind", std::move(callbacks));
  qm::app::LogTestEvent("ready");
  // Paths handed over while this copy was starting.
  qm::ui::Dispatch(nullptr, [] { OpenHandedOverPaths(); });
}

// The installation folder (the executable's) for the file-type binder and the schedule
// window; written at every start, so a moved program is found where it now is.
void RecordInstallDir() {
  const AnsiString folder = ExecutableFolder();
  if (folder.empty()) return;
  try {
    TRegistry reg;
    reg.RootKey = HKEY_CURRENT_USER;
    if (reg.OpenKey("\\SOFTWARE\\Quarrymind", true)) reg.WriteString("INSTALLDIR", folder);
  } catch (const std::exception& e) {
    // The settings load reports a store that cannot be written.
    std::fprintf(stderr, "quarrymind: INSTALLDIR: %s\n", e.what());
  }
}

}  // namespace

const std::vector<AnsiString>& ParamStrs() { return g_args; }

void InstallEditorErrorBox() {
  TVekEdit::SetErrorBox([](const AnsiString& codeText) { ShowMessage(codeText); });
  TVekEdit::SetLostCharactersBox([](size_t count) {
    ShowMessage(SJ("Shift-JISに変換できない文字：「") + IntToStr(static_cast<int64_t>(count)) + SJ("」文字（「?」で入力）"));
  });
}

void CreateAllForms() {
  InstallEditorErrorBox();
  Application->CreateForm(Quarrymind);
  Application->CreateForm(DataModule_Quarrymind);
  Application->CreateForm(ErrSourceForm);
  Application->CreateForm(DataModule_ErrSourceForm);
  Application->CreateForm(ExcelSettingForm);
  Application->CreateForm(ExcelFormatForm);
  Application->CreateForm(FormatEditForm);
  Application->CreateForm(DataShowForm);
  Application->CreateForm(ShowDataForm);
  Application->CreateForm(SaveDBParamSetForm);
  Application->CreateForm(InstructionManualForm);
  Application->CreateForm(ScheduleForm);
  Application->CreateForm(SQLConditionEditForm);
  Application->CreateForm(ConditionSetForm);
  Application->CreateForm(CSVSettingForm);
  Application->CreateForm(ColorForm);
  Application->CreateForm(PathSettingForm);
  Application->CreateForm(AboutBox);
  Application->CreateForm(DataModule_Code1);
  Application->CreateForm(ErrSQLForm);
  Application->CreateForm(ErrSQLShowForm);
  Application->CreateForm(DitailDataForm);
  Application->CreateForm(LogShowForm);
  Application->CreateForm(PivotTableSettingForm);
  Application->CreateForm(ExcelPassWordSettingForm);
  Application->CreateForm(PassWordSetForm);
  // The run-log viewer re-opens a row's session file through the session reader.
  LogShowForm->LoadSessionText = [](TObject* sender) {
    AnsiString failure;
    DataModule_Quarrymind->LoadSessionText(sender, failure);
    return failure;
  };
}

int ProgramStartup(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) g_args.push_back(FromOsPath(argv[i]));
  const AnsiString pending = g_args.empty() ? AnsiString() : g_args.front();

  CreateMutexA(nullptr, false, "QuarrymindQuarrymindQuarrymindQuarrymind");
  if (GetLastError() == ERROR_ALREADY_EXISTS && !pending.empty()) {
    bool delivered = false;
    try {
      delivered = HandOver(pending);
    } catch (const std::exception&) {
    }
    if (delivered) return 0;
    ReportUndelivered(pending);
    return 1;
  }

  RecordInstallDir();
  Application->Initialize(argc, argv);
  int rc = 0;
  try {
    CreateAllForms();
    // The window is published once FormShow has written its own TempFilePath, so that a
    // path handed over meanwhile is not overwritten.
    Application->Queue([] {
      if (!Application->Terminated()) PublishMainWindow();
    });
    // A statement that waits on the server leaves the windows painted.
    qm::ui::WindowsWaitForStatement statementWait;
    qm::db::WaitScope waitScope(statementWait);
    Application->Run();
  } catch (const std::exception& e) {
    // As the class library's program block: the failure is shown and the program ends.
    std::fprintf(stderr, "quarrymind: %s: %s\n", ExceptionClassName(e), qm::rtl::Cp932ToUtf8(e.what()).c_str());
    Application->ShowException(e);
    rc = 1;
  }
  qm::instance::UnpublishWindows();
  Application->OnActivate = nullptr;
  Application->OnDeactivate = nullptr;
  Application->OnException = nullptr;
  Application->Destroy();
  qm::ui::ShutdownQtApplication();
  return rc;
}
