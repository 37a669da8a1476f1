/*
 * Dialog that chooses which of two programs opens the qmf and qms files. On show it reads the
 * commands now in the registry and turns them back into radio selections; on OK it checks both
 * choices against the install folders, then writes the registry and hands the same choices to
 * pairwell::InstallBindings for the desktop. A program index, 0 or 1, links the radio items, the
 * registry keys, the names and the executables. Registry text and captions are CP932, while paths
 * for the system and the desktop files are converted to UTF-8.
 */
#include "pairwell/URelationForm.h"

#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <stdexcept>

#include "pairwell/DesktopBinding.h"
#include "platform/registry/Registry.h"
#include "platform/ui/Dialogs.h"

const char* const kQuarrymindExe = "quarrymind";
const char* const kClientExe = "quarrymindclient";

namespace {

// Both arrays are indexed like the radio items: 0 goes with kQuarrymindExe and 1 with kClientExe.
// Changing the order in one place would bind files to the wrong program.
const char* const kProgramKeys[2] = {"Quarrymind", "QuarrymindClient"};
const char* const kProgramNames[2] = {"Quarrymind", "QuarrymindClient"};

void Inform(const AnsiString& text) { MessageDlg(text, mtInformation, mbOK); }

// Returns an empty string when the key is absent, which Button_OkClick reports as a folder that is
// not registered.
AnsiString ReadInstallDir(int index) {
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  AnsiString dir;
  if (reg.OpenKey(AnsiString("\\SOFTWARE\\") + kProgramKeys[index], false)) dir = reg.ReadString("INSTALLDIR");
  reg.CloseKey();
  return dir;
}

// The folder is joined without a separator, so it must end in a slash: /opt/qm/ and index 0 give
// "/opt/qm/quarrymind" "%1". ProgramIndexOfCommand recognises this exact ending.
AnsiString OpenCommand(const AnsiString& dir, int index) {
  return "\"" + dir + (index == 0 ? kQuarrymindExe : kClientExe) + "\" \"%1\"";
}

// Reads the value named after the extension, not the key's default value; WriteAssociation stores
// the command under both.
AnsiString ReadCommand(const AnsiString& ext) {
  TRegistry reg;
  reg.RootKey = HKEY_CLASSES_ROOT;
  AnsiString cmd;
  if (reg.OpenKey("\\" + ext + "\\shell\\open\\command", false)) cmd = reg.ReadString(ext);
  reg.CloseKey();
  return cmd;
}

void WriteAssociation(const AnsiString& ext, const AnsiString& command) {
  TRegistry reg;
  reg.RootKey = HKEY_CLASSES_ROOT;
  // The dotted key only points to the key named by the bare extension, which holds the command:
  // .qmf leads to qmf\shell\open\command.
  if (!reg.OpenKey("\\." + ext, true)) throw ERegistryException(SJ("キーを作成できません：") + "." + ext);
  reg.WriteString("", ext);
  reg.CloseKey();
  if (!reg.OpenKey("\\" + ext + "\\shell\\open\\command", true))
    throw ERegistryException(SJ("キーを作成できません：") + ext + "\\shell\\open\\command");
  reg.WriteString("", command);
  reg.WriteString(ext, command);
  reg.DeleteValue("command");
  reg.DeleteKey("command");
  reg.CloseKey();
}

}  // namespace

int ProgramIndexOfCommand(const AnsiString& command) {
  AnsiString program;
  const AnsiString tail = "\" \"%1\"";
  // The ending is 6 characters long, so "/opt/qm/quarrymind" "%1" with its 25 gives a path of 25 -
  // 6 - 1 = 18. The strict size test keeps that subtraction from wrapping when the command is
  // nothing but the ending.
  if (command.size() > tail.size() && command[0] == '"' && command.compare(command.size() - tail.size(), tail.size(), tail) == 0) {
    program = command.substr(1, command.size() - tail.size() - 1);  // the folder may hold quotes itself
  } else if (!command.empty() && command[0] == '"') {
    // Other quoted commands end at the next quote, or run to the end of the text if there is none.
    size_t end = command.find('"', 1);
    program = command.substr(1, end == AnsiString::npos ? AnsiString::npos : end - 1);
  } else {
    program = command.substr(0, command.find(' '));
  }
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name. The
  // comparison is exact and case-sensitive.
  AnsiString name = program.substr(program.rfind('/') + 1);
  if (name == kQuarrymindExe) return 0;
  if (name == kClientExe) return 1;
  return -1;
}

TRelationGroup::TRelationGroup(TComponent* owner) : TGroupBox(owner) {
  Item0.SetParent(this);
  Item1.SetParent(this);
  Item0.SetCaption(SJ("  Quarrymindで開く"));
  Item1.SetCaption(SJ("  Quarrymind Cliantで開く"));
  Item0.SetChecked(true);
}

int TRelationGroup::ItemIndex() const {
  if (Item0.Checked()) return 0;
  if (Item1.Checked()) return 1;
  return -1;
}

// Other values change nothing. FormShow relies on this: an unknown command gives -1, and the first
// item checked by the constructor stays selected.
void TRelationGroup::SetItemIndex(int i) {
  if (i == 0) Item0.SetChecked(true);
  else if (i == 1) Item1.SetChecked(true);
}

TRelationForm::TRelationForm(TComponent* owner) : TForm(owner) {
  Name = "RelationForm";
  SetCaption(SJ("ファイル関連付け"));
  const int width = 440, height = 210;
  int left = 0, top = 0;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the form in the area left free by panels: an area of 1920 x 1040 at 0,0 gives left
    // 740 and top 415. Without a screen it stays at 0,0.
    QRect r = screen->availableGeometry();
    left = r.left() + (r.width() - width) / 2;
    top = r.top() + (r.height() - height) / 2;
  }
  SetBounds(left, top, width, height);
  for (TControl* c : std::initializer_list<TControl*>{&Label1, &Label2, &RadioGroup_QMF, &RadioGroup_QMS, &Button_Ok,
                                                       &Button_Cancel})
    c->SetParent(this);
  Label1.SetCaption(SJ("各拡張子のファイルを優先して開く関連付けを行います。"));
  Label2.SetCaption(SJ("優先したいアプリケーションを選択してください。"));
  Label1.SetBounds(16, 12, 408, 18);
  Label2.SetBounds(16, 34, 408, 18);
  RadioGroup_QMF.Name = "RadioGroup_QMF";
  RadioGroup_QMS.Name = "RadioGroup_QMS";
  RadioGroup_QMF.SetCaption("*.qmf");
  RadioGroup_QMS.SetCaption("*.qms");
  RadioGroup_QMF.SetBounds(16, 62, 196, 80);
  RadioGroup_QMS.SetBounds(228, 62, 196, 80);
  RadioGroup_QMF.Item0.SetBounds(8, 22, 184, 20);
  RadioGroup_QMF.Item1.SetBounds(8, 48, 184, 20);
  RadioGroup_QMS.Item0.SetBounds(8, 22, 184, 20);
  RadioGroup_QMS.Item1.SetBounds(8, 48, 184, 20);
  Button_Ok.Name = "Button_Ok";
  Button_Cancel.Name = "Button_Cancel";
  Button_Ok.SetCaption(SJ("設定"));
  Button_Cancel.SetCaption(SJ("キャンセル"));
  Button_Ok.SetBounds(124, 160, 85, 28);
  Button_Cancel.SetBounds(232, 160, 85, 28);
  // The handlers capture this, which holds because the buttons are members of the form and cannot
  // outlive it.
  OnShow = [this](TObject* s) { FormShow(s); };
  Button_Ok.OnClick = [this](TObject* s) { Button_OkClick(s); };
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
}

void TRelationForm::FormShow(TObject*) {
  TRegistry reg;
  reg.RootKey = HKEY_CURRENT_USER;
  const AnsiString tail = "\n" + SJ("拡張子の関連付けを変更する必要はありません。");
  // Choosing makes sense only with both programs present, so one missing key closes the form
  // before any command is read.
  if (!reg.KeyExists("\\SOFTWARE\\Quarrymind")) {
    Inform(SJ("Quarrymindがインストールされていません。") + tail);
    Close();
    return;
  }
  if (!reg.KeyExists("\\SOFTWARE\\QuarrymindClient")) {
    Inform(SJ("QuarrymindCliantがインストールされていません。") + tail);
    Close();
    return;
  }
  RadioGroup_QMF.SetItemIndex(ProgramIndexOfCommand(ReadCommand("qmf")));
  RadioGroup_QMS.SetItemIndex(ProgramIndexOfCommand(ReadCommand("qms")));
}

void TRelationForm::Button_OkClick(TObject*) {
  try {
    struct Choice {
      AnsiString ext;
      int index;
      AnsiString dir;
    } choices[2] = {{"qmf", RadioGroup_QMF.ItemIndex(), {}}, {"qms", RadioGroup_QMS.ItemIndex(), {}}};
    // Every choice is checked before anything is written, so a refusal leaves the old
    // binding whole instead of binding the types to a bare executable name.
    std::vector<pairwell::FileTypeBinding> bindings;
    for (Choice& c : choices) {
      // A group without a selection reports -1; it becomes 0 here, which keeps the array lookups
      // below in range.
      if (c.index != 1) c.index = 0;
      c.dir = ReadInstallDir(c.index);
      const AnsiString name = kProgramNames[c.index];
      if (c.dir.empty()) {
        Inform(name + SJ("のインストールフォルダが登録されていません。") + "\n" + name +
               SJ("を一度起動してから設定してください。"));
        Close();
        return;
      }
      const AnsiString exe = c.dir + (c.index == 0 ? kQuarrymindExe : kClientExe);
      // The path must be converted before access, since the file system call takes bytes as they
      // are and the folder came from the registry in CP932.
      const std::string path = qm::rtl::Cp932ToUtf8(exe);
      if (::access(path.c_str(), X_OK) != 0) {
        Inform(name + SJ("の実行ファイルが見つかりません。") + "\n" + exe);
        Close();
        return;
      }
      bindings.push_back({qm::rtl::Cp932ToUtf8(c.ext), path, qm::rtl::Cp932ToUtf8(name)});
    }
    // Reached only when both choices have passed. The registry comes first, and this form reads
    // only the registry when it is shown again.
    for (const Choice& c : choices) WriteAssociation(c.ext, OpenCommand(c.dir, c.index));
    pairwell::InstallBindings(bindings);
    Inform(SJ("拡張子の関連付けを変更しました。"));
  } catch (const Exception& e) {
    Inform(SJ("拡張子の関連付けを変更中にエラーが発生しました。") + "\n" + "ErrMessage:" + e.Message);
  } catch (const std::exception& e) {  // the desktop files' errors, in UTF-8
    Inform(SJ("拡張子の関連付けを変更中にエラーが発生しました。") + "\n" + "ErrMessage:" + qm::rtl::Utf8ToCp932(e.what()));
  }
  // Reached after an error message as well as after success, so the form closes either way.
  Close();
}

void TRelationForm::Button_CancelClick(TObject*) { Close(); }
