#include "app/ProgramStartup.h"

#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/Forms.h"
#include "app/TestEventLog.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEdit.h"
#include "platform/instance/Instance.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "scheduler/UScheduleForm.h"

namespace {

std::vector<AnsiString> g_args;

constexpr int kFindWindowRetryMs = 2000;  // the running copy may still be starting
constexpr int kHandOffQueueMs = 10000;    // an earlier hand-off still being served

// Hands path to the running copy; ends silently when there is none.
void HandOver(const AnsiString& pending) {
  AnsiString path = Trim(pending).empty() ? pending : ExpandFileName(pending);
  qm::instance::HandOffLock lock(kHandOffQueueMs);
  if (!lock.Held()) return;
  HWND window = nullptr;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFindWindowRetryMs);
  while (!(window = FindWindowA(nullptr, "Quarrymind"))) {
    if (std::chrono::steady_clock::now() >= until) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  HWND owner = GetWindow(window, GW_OWNER);
  if (IsIconic(owner)) OpenIcon(owner);
  TRegistry reg;
  reg.RootKey = HKEY_CLASSES_ROOT;
  if (reg.KeyExists("QuarrymindOpen")) {
    reg.OpenKey("QuarrymindOpen", false);
    reg.WriteString("TempFilePath", path);
  }
  SetForegroundWindow(owner);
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
  };
  qm::instance::PublishWindow("Quarrymind", std::move(callbacks));
  qm::app::LogTestEvent("ready");
}

}  // namespace

const std::vector<AnsiString>& ParamStrs() { return g_args; }

void InstallEditorErrorBox() {
  TVekEdit::SetErrorBox([](const AnsiString& codeText) { ShowMessage(codeText); });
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
}

int ProgramStartup(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) g_args.push_back(FromOsPath(argv[i]));
  const AnsiString pending = g_args.empty() ? AnsiString() : g_args.front();

  CreateMutexA(nullptr, false, "QuarrymindQuarrymindQuarrymindQuarrymind");
  if (GetLastError() == ERROR_ALREADY_EXISTS && !pending.empty()) {
    try {
      HandOver(pending);
    } catch (const std::exception&) {
      // The second copy reports nothing.
    }
    return 0;
  }

  Application->Initialize(argc, argv);
  int rc = 0;
  try {
    CreateAllForms();
    // The window is published once FormShow has written its own TempFilePath, so that a
    // path handed over meanwhile is not overwritten.
    QTimer::singleShot(0, [] {
      if (!Application->Terminated()) PublishMainWindow();
    });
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
