#include "platform/shell/Shell.h"

#include <QProcess>
#include <QStringList>

#include "platform/rtl/SysUtils.h"

namespace {
std::function<void(const qm::shell::ShellCall&)> g_recorder;
}

void qm::shell::SetRecorder(std::function<void(const ShellCall&)> recorder) { g_recorder = std::move(recorder); }

int ShellExecuteA(void*, const char* verb, const char* file, const char* parameters, const char* directory, int showCmd) {
  qm::shell::ShellCall call{verb ? verb : "", file ? file : "", parameters ? parameters : "", directory ? directory : "",
                            showCmd};
  if (g_recorder) {
    g_recorder(call);
    return 42;
  }
  if (UpperCase(call.verb) != "OPEN") return 31;
  if (!FileExists(call.file) && !DirectoryExists(call.file)) return 2;
  QStringList args{QString::fromStdString(ToOsPath(call.file))};
  return QProcess::startDetached("xdg-open", args) ? 42 : 31;
}
