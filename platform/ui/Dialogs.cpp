/*
 * Sends message boxes and the file, colour and print dialogs through RunDialog(), which takes the
 * answer from an installed DialogScript or else shows a real dialog. MessageDlg(), ShowMessage()
 * and TOpenDialog::Execute() each fill a DialogRequest; the first turns the answer into a modal
 * result, the last into a file name. Requests carry CP932 text, converted where it meets Qt or a
 * failure report. The script, the failure handler and the count of open dialogs are shared by the
 * whole program without a lock, so dialogs must be run from one thread.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/CentredDialog.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Screen.h"

namespace qm::ui {

// The real colour and print dialogs (ColorDialogs.cpp, Printers.cpp).
DialogAnswer RealColorDialog(const DialogRequest& r);
DialogAnswer RealPrintDialog(const DialogRequest& r);

namespace {

// Not owned: the script's constructor sets it and its destructor clears it.
DialogScript* g_script = nullptr;
// Outlives the scripts: a handler stays until another is set, and an empty one brings back the
// abort.
std::function<void(const std::string&)> g_failure;

// Returns when a handler is set, so callers must go on with a usable answer after a failure.
void Fail(const std::string& what) {
  if (g_failure) {
    g_failure(what);
    return;
  }
  std::fprintf(stderr, "dialog script: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

const char* ButtonName(DialogButton b) {
  switch (b) {
    case DialogButton::Ok: return "OK";
    case DialogButton::Cancel: return "Cancel";
    case DialogButton::Yes: return "Yes";
    case DialogButton::No: return "No";
    case DialogButton::Abort: return "Abort";
    case DialogButton::Retry: return "Retry";
    case DialogButton::Ignore: return "Ignore";
    case DialogButton::All: return "All";
  }
  return "?";
}

// Converts caption and text to UTF-8 so that the failure report is in one encoding.
std::string Describe(const DialogRequest& r) {
  std::string s = std::string(DialogKindName(r.kind)) + " icon=" + DialogIconName(r.icon) + " buttons=";
  for (DialogButton b : r.buttons) s += std::string(ButtonName(b)) + ",";
  s += " caption=\"" + qm::rtl::Cp932ToUtf8(r.caption) + "\" text=\"" + qm::rtl::Cp932ToUtf8(r.text) + "\"";
  return s;
}

// The literals in this source are UTF-8, while a request's caption is CP932.
AnsiString Jp(const char* utf8) { return qm::rtl::Utf8ToCp932(utf8); }

// Real box over QMessageBox, buttons captioned as the Japanese system did.
DialogAnswer RealBox(const DialogRequest& r) {
  Centred<QMessageBox> box(DialogOwner());
  box.setWindowTitle(ToQ(r.caption));
  box.setText(ToQ(r.text));
  switch (r.icon) {
    case DialogIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case DialogIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case DialogIcon::Information: box.setIcon(QMessageBox::Information); break;
    case DialogIcon::Confirmation: box.setIcon(QMessageBox::Question); break;
    case DialogIcon::None: box.setIcon(QMessageBox::NoIcon); break;
  }
  // Remembers which request button each Qt button stands for; for buttons added with their own
  // text, exec() returns no usable code.
  std::vector<std::pair<QAbstractButton*, DialogButton>> map;
  for (DialogButton b : r.buttons) {
    // Ok, Retry, Ignore and All keep the accepting role set here; the other cases replace it.
    const char* text = "OK";
    QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
    switch (b) {
      case DialogButton::Ok: text = "OK"; break;
      case DialogButton::Cancel: text = "キャンセル"; role = QMessageBox::RejectRole; break;
      case DialogButton::Yes: text = "はい(&Y)"; role = QMessageBox::YesRole; break;
      case DialogButton::No: text = "いいえ(&N)"; role = QMessageBox::NoRole; break;
      case DialogButton::Abort: text = "中止(&A)"; role = QMessageBox::RejectRole; break;
      case DialogButton::Retry: text = "再試行(&R)"; break;
      case DialogButton::Ignore: text = "無視(&I)"; break;
      case DialogButton::All: text = "すべて(&A)"; break;
    }
    map.emplace_back(box.addButton(QString::fromUtf8(text), role), b);
  }
  // The first button requested becomes the default, so the order of the request decides what Enter
  // does. The cast holds because addButton() with a text and a role makes a QPushButton.
  if (!map.empty()) box.setDefaultButton(static_cast<QPushButton*>(map.front().first));
  box.exec();
  for (auto& [button, kind] : map)
    if (box.clickedButton() == button) return DialogAnswer::Press(kind);
  // Closed by the frame: the cancelling button, else the only one.
  for (DialogButton b : r.buttons)
    if (b == DialogButton::Cancel || b == DialogButton::No) return DialogAnswer::Press(b);
  // With neither Cancel nor No on offer the first button answers, and an empty list answers Ok.
  return DialogAnswer::Press(r.buttons.empty() ? DialogButton::Ok : r.buttons.front());
}

DialogAnswer RealFile(const DialogRequest& r) {
  QString dir = ToQ(r.initialDir);
  // A preset file name takes the place of the initial folder, which is then not used.
  if (!r.text.empty()) dir = ToQ(r.text);
  // As QFileDialog's getSaveFileName and getOpenFileName, placed as the other dialogs.
  Centred<QFileDialog> dialog(DialogOwner(), ToQ(r.caption), dir, ToQ(qm::ui::QtFileFilter(r.filter)));
  const bool save = r.kind == DialogKind::SaveDialog;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving may name a file that does not exist yet; opening must pick an existing one.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return DialogAnswer::CancelFile();
  const QString chosen = dialog.selectedFiles().front();
  if (chosen.isEmpty()) return DialogAnswer::CancelFile();
  return DialogAnswer::Choose(FromOsPath(chosen.toStdString()));
}

}  // namespace

// Splits the filter at each bar and joins the pieces in pairs of name and patterns. "Text
// (*.txt;*.log)|*.txt;*.log" loses the parentheses in its name, gets spaces for semicolons and
// comes out as "Text (*.txt *.log)".
AnsiString QtFileFilter(const AnsiString& filter) {
  TStringList parts;
  AnsiString cur;
  for (char c : filter) {
    if (c == '|') {
      parts.Add(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last piece has no bar behind it, so it is added after the loop.
  parts.Add(cur);
  AnsiString out;
  // Stops before a piece without a partner: "A|*.a|" splits into three pieces, and the empty third
  // is dropped. An empty filter has one piece and gives an empty result.
  for (int i = 0; i + 1 < parts.Count(); i += 2) {
    AnsiString name = parts[i];
    const AnsiString& patterns = parts[i + 1];
    AnsiString spaced = patterns;
    for (char& c : spaced)
      if (c == ';') c = ' ';
    // A name that shows its patterns already ("Text files (*.txt)") loses them here, as
    // Qt reads the patterns from the name's last parentheses.
    for (const AnsiString& shown : {"(" + patterns + ")", "(" + spaced + ")"}) {
      const AnsiString trimmed = TrimRight(name);
      // The length is compared first because the subtraction is unsigned and would wrap for a name
      // shorter than its patterns.
      if (trimmed.size() >= shown.size() && trimmed.compare(trimmed.size() - shown.size(), shown.size(), shown) == 0) {
        name = TrimRight(trimmed.substr(0, trimmed.size() - shown.size()));
        break;
      }
    }
    if (!out.empty()) out += ";;";
    out += name + " (" + spaced + ")";
  }
  return out;
}

const char* DialogKindName(DialogKind k) {
  switch (k) {
    case DialogKind::MessageDlg: return "MessageDlg";
    case DialogKind::ShowMessage: return "ShowMessage";
    case DialogKind::MessageBox: return "MessageBox";
    case DialogKind::OpenDialog: return "OpenDialog";
    case DialogKind::SaveDialog: return "SaveDialog";
    case DialogKind::ColorDialog: return "ColorDialog";
    case DialogKind::PrintDialog: return "PrintDialog";
  }
  return "?";
}

const char* DialogIconName(DialogIcon i) {
  switch (i) {
    case DialogIcon::None: return "none";
    case DialogIcon::Warning: return "warning";
    case DialogIcon::Error: return "error";
    case DialogIcon::Information: return "information";
    case DialogIcon::Confirmation: return "confirmation";
  }
  return "?";
}

DialogScript::DialogScript() {
  if (g_script) Fail("a dialog script is already installed");
  g_script = this;
}

// Uninstalls the script before reporting leftovers. The failure handler runs inside a destructor
// here, so a handler that throws ends the process.
DialogScript::~DialogScript() {
  g_script = nullptr;
  if (!answers_.empty()) Fail(std::to_string(answers_.size()) + " scripted answer(s) were never used");
}

void DialogScript::SetFailureHandler(std::function<void(const std::string&)> handler) { g_failure = std::move(handler); }

// Records the request before anything can fail, so Seen() holds the unanswered ones too. A
// mismatch is reported, yet the scripted answer is still returned if the handler comes back.
DialogAnswer DialogScript::Answer(const DialogRequest& r) {
  seen_.push_back(r);
  // True for colour and print dialogs as well: they are accepted or cancelled like file dialogs,
  // not answered with a button.
  const bool isFile = r.kind != DialogKind::MessageDlg && r.kind != DialogKind::ShowMessage &&
                      r.kind != DialogKind::MessageBox;
  if (answers_.empty()) {
    Fail("no scripted answer for " + Describe(r));
    // Reached only when the failure handler returns: the dialog is cancelled, or the box answers
    // with its last button.
    return isFile ? DialogAnswer::CancelFile() : DialogAnswer::Press(r.buttons.empty() ? DialogButton::Ok : r.buttons.back());
  }
  DialogAnswer a = answers_.front();
  answers_.pop_front();
  // Both queues are popped together to keep answers and actions paired, and before the action
  // runs, so that a dialog opened by the action takes the next answer and not this one again.
  const std::function<void()> whileOpen = std::move(whileOpen_.front());
  whileOpen_.pop_front();
  if (whileOpen) whileOpen();
  if (a.isFile != isFile) Fail("scripted answer of the wrong sort for " + Describe(r));
  if (!isFile) {
    bool offered = false;
    for (DialogButton b : r.buttons) offered = offered || b == a.button;
    // Cancel on a box without that button stands for closing it with the title bar.
    offered = offered || a.button == DialogButton::Cancel;
    if (!offered) Fail(std::string("scripted button ") + ButtonName(a.button) + " is not offered by " + Describe(r));
  }
  return a;
}

namespace {
int g_asking = 0;  // boxes and dialogs open, one inside another
}  // namespace

bool AskingUser() { return g_asking > 0; }

DialogAnswer RunDialog(const DialogRequest& r) {
  const NormalCursorWhileAsked asked;
  // A count and not a flag, since an inner dialog that closes must leave the outer one counted.
  // The destructor lowers it on exceptions too.
  struct Asking {
    Asking() { ++g_asking; }
    ~Asking() { --g_asking; }
  } asking;
  // Comes after the counting, so AskingUser() is true for scripted dialogs and their WhileOpen
  // actions as well.
  if (g_script) return g_script->Answer(r);
  if (r.kind == DialogKind::OpenDialog || r.kind == DialogKind::SaveDialog) return RealFile(r);
  if (r.kind == DialogKind::ColorDialog) return RealColorDialog(r);
  if (r.kind == DialogKind::PrintDialog) return RealPrintDialog(r);
  return RealBox(r);
}

}  // namespace qm::ui

using namespace qm::ui;

// Builds the request, runs it and maps the button pressed to its mr code. The last parameter, the
// help context, has no name because it is not used.
int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  DialogRequest r;
  r.kind = DialogKind::MessageDlg;
  r.text = msg;
  switch (type) {
    case mtWarning: r.icon = DialogIcon::Warning; r.caption = Jp("警告"); break;
    case mtError: r.icon = DialogIcon::Error; r.caption = Jp("エラー"); break;
    case mtInformation: r.icon = DialogIcon::Information; r.caption = Jp("情報"); break;
    case mtConfirmation: r.icon = DialogIcon::Confirmation; r.caption = Jp("確認"); break;
    case mtCustom: r.icon = DialogIcon::None; r.caption = Application->Title; break;
  }
  // This order, not the bit values, sets the display order and with it the default button:
  // mbYesNoCancel gives Yes, No, Cancel with Yes as default.
  const std::pair<TMsgDlgBtn, DialogButton> order[] = {
      {mbYes, DialogButton::Yes},     {mbNo, DialogButton::No},       {mbOK, DialogButton::Ok},
      {mbCancel, DialogButton::Cancel}, {mbAbort, DialogButton::Abort}, {mbRetry, DialogButton::Retry},
      {mbIgnore, DialogButton::Ignore}, {mbAll, DialogButton::All}};
  for (auto [bit, b] : order)
    if (buttons & bit) r.buttons.push_back(b);
  // A box needs a button to be answered with, so an empty set gets OK.
  if (r.buttons.empty()) r.buttons.push_back(DialogButton::Ok);
  switch (RunDialog(r).button) {
    case DialogButton::Ok: return mrOk;
    case DialogButton::Cancel: return mrCancel;
    case DialogButton::Yes: return mrYes;
    case DialogButton::No: return mrNo;
    case DialogButton::Abort: return mrAbort;
    case DialogButton::Retry: return mrRetry;
    case DialogButton::Ignore: return mrIgnore;
    case DialogButton::All: return mrAll;
  }
  return mrNone;
}

void ShowMessage(const AnsiString& msg) {
  DialogRequest r;
  r.kind = DialogKind::ShowMessage;
  r.text = msg;
  r.caption = Application->Title;
  r.buttons = {DialogButton::Ok};
  RunDialog(r);
}

bool TOpenDialog::Execute() {
  DialogRequest r;
  // Kind() is virtual, so TSaveDialog shares this method and differs only in the kind it asks for.
  r.kind = Kind();
  r.caption = Title;
  r.text = FileName;
  r.filter = Filter;
  r.initialDir = InitialDir;
  DialogAnswer a = RunDialog(r);
  // A cancelled dialog leaves FileName as it was.
  if (!a.accepted) return false;
  FileName = a.fileName;
  return true;
}
