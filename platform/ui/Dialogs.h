#pragma once
// Message boxes and common dialogs, all through one service.
//
// Without a script the service shows real Qt boxes and dialogs. A test installs a
// DialogScript: every box or dialog is then recorded (kind, icon, buttons, caption,
// exact CP932 text) and answered from the script's queue, in order. A box or dialog
// with no scripted answer, or with an answer of the wrong sort, is a test failure: the
// failure handler runs (by default it prints the request and aborts the process).
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Classes.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned {
  mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3, mbAbort = 1u << 4,
  mbRetry = 1u << 5, mbIgnore = 1u << 6, mbAll = 1u << 7
};
using TMsgDlgButtons = unsigned;  // a set of TMsgDlgBtn
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Returns mrOk, mrYes, mrNo, mrCancel, ... (Forms.h).
int MessageDlg(const AnsiString& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx = 0);
// A plain box with the application title and one OK button.
void ShowMessage(const AnsiString& msg);

namespace qm::ui {

enum class DialogKind { MessageDlg, ShowMessage, MessageBox, OpenDialog, SaveDialog, ColorDialog, PrintDialog };
enum class DialogIcon { None, Warning, Error, Information, Confirmation };
enum class DialogButton { Ok, Cancel, Yes, No, Abort, Retry, Ignore, All };

struct DialogRequest {
  DialogKind kind = DialogKind::MessageBox;
  DialogIcon icon = DialogIcon::None;
  std::vector<DialogButton> buttons;  // in display order; empty for file dialogs
  AnsiString caption;
  AnsiString text;  // the message; for file dialogs the preset file name
  AnsiString filter, initialDir;  // file dialogs only
  unsigned color = 0;             // colour dialog: the colour it opens at ($BBGGRR)
};

// Boxes answer with a button; the other dialogs (file, colour, print) are accepted or
// cancelled.
struct DialogAnswer {
  bool isFile = false;
  DialogButton button = DialogButton::Ok;  // boxes
  bool accepted = false;                   // file, colour and print dialogs
  AnsiString fileName;                     // file dialogs; print dialog: the PDF file, empty for the printer
  unsigned color = 0;                      // colour dialog, when accepted
  static DialogAnswer Press(DialogButton b) { return DialogAnswer{false, b, false, {}, 0}; }
  static DialogAnswer Choose(const AnsiString& path) { return DialogAnswer{true, DialogButton::Ok, true, path, 0}; }
  static DialogAnswer CancelFile() { return DialogAnswer{true, DialogButton::Cancel, false, {}, 0}; }
  static DialogAnswer ChooseColor(unsigned c) { return DialogAnswer{true, DialogButton::Ok, true, {}, c}; }
  static DialogAnswer PrintToFile(const AnsiString& pdf) { return Choose(pdf); }
  static DialogAnswer Cancel() { return CancelFile(); }
};

// Installs itself for its lifetime (one at a time). Unused answers at destruction are a
// failure too.
class DialogScript {
 public:
  DialogScript();
  ~DialogScript();
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  DialogScript& Then(const DialogAnswer& a) {
    answers_.push_back(a);
    whileOpen_.emplace_back();
    return *this;
  }
  // Runs action while the dialog of the answer added last is open, before it answers
  // (as the timers and queued calls a real dialog's loop runs).
  DialogScript& WhileOpen(std::function<void()> action) {
    if (!whileOpen_.empty()) whileOpen_.back() = std::move(action);
    return *this;
  }
  DialogScript& Press(DialogButton b) { return Then(DialogAnswer::Press(b)); }
  // A box closed with its title bar's button answers Cancel.
  DialogScript& CloseBox() { return Press(DialogButton::Cancel); }

  const std::vector<DialogRequest>& Seen() const { return seen_; }
  size_t Pending() const { return answers_.size(); }

  // Called with a description of the failure; default prints it and aborts.
  static void SetFailureHandler(std::function<void(const std::string&)> handler);

  // Used by the service.
  DialogAnswer Answer(const DialogRequest& r);

 private:
  std::deque<DialogAnswer> answers_;
  std::deque<std::function<void()>> whileOpen_;  // one per answer, most empty
  std::vector<DialogRequest> seen_;
};

// The service entry: scripted when a script is installed, real otherwise.
DialogAnswer RunDialog(const DialogRequest& r);
// Whether a box or a common dialog is open, its answer awaited (its loop may run timers).
bool AskingUser();
// The class library's filter ("Text files (*.txt)|*.txt|...") as Qt's file dialogs take
// it ("Text files (*.txt);;...").
AnsiString QtFileFilter(const AnsiString& filter);

const char* DialogKindName(DialogKind k);
const char* DialogIconName(DialogIcon i);

}  // namespace qm::ui

// Option flags of the file dialogs.
enum TOpenOption : unsigned {
  ofOverwritePrompt = 1u << 0, ofHideReadOnly = 1u << 1, ofPathMustExist = 1u << 2,
  ofFileMustExist = 1u << 3, ofEnableSizing = 1u << 4, ofAllowMultiSelect = 1u << 5
};

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* owner = nullptr) : TComponent(owner) {}
  AnsiString FileName, Filter, InitialDir, Title, DefaultExt;
  int FilterIndex = 1;
  unsigned Options = ofHideReadOnly | ofEnableSizing;
  // Shows the dialog; true when a file was chosen (FileName holds it).
  virtual bool Execute();

 protected:
  virtual qm::ui::DialogKind Kind() const { return qm::ui::DialogKind::OpenDialog; }
};

class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;

 protected:
  qm::ui::DialogKind Kind() const override { return qm::ui::DialogKind::SaveDialog; }
};
