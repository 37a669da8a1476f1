#pragma once
// The common find and replace dialogs. Both are modeless: Execute shows the window and
// returns at once; its buttons copy the controls into FindText (ReplaceText) and
// Options and raise OnFind (OnReplace). The window is made on first use.
//
// Setting FindText, ReplaceText or Options fills the controls at the next Execute that
// shows the window; while it is showing, the controls hold the values and the fields
// are updated when a button is pressed. The Press… routines do exactly what the
// buttons do; called while the window is not showing, they take the fields as the
// controls' values. A disabled button (every button but Cancel while the find text is
// empty) does nothing.
#include <memory>

#include "platform/ui/Classes.h"

class QWidget;

enum TFindOption : unsigned {
  frDown = 1u << 0, frFindNext = 1u << 1, frHideMatchCase = 1u << 2, frHideWholeWord = 1u << 3,
  frHideUpDown = 1u << 4, frMatchCase = 1u << 5, frDisableMatchCase = 1u << 6, frDisableUpDown = 1u << 7,
  frDisableWholeWord = 1u << 8, frReplace = 1u << 9, frReplaceAll = 1u << 10, frWholeWord = 1u << 11,
  frShowHelp = 1u << 12
};
using TFindOptions = unsigned;  // a set of TFindOption

class TFindDialog : public TComponent {
 public:
  explicit TFindDialog(TComponent* owner = nullptr);
  ~TFindDialog() override;

  AnsiString FindText;  // CP932
  TFindOptions Options = frDown;
  TNotifyEvent OnFind;
  // After the window closed: Cancel, Esc, its title bar or CloseDialog.
  TNotifyEvent OnClose;

  // Shows the window with its controls filled from the fields; when it is showing
  // already, only brings it to the front. True when it is showing.
  bool Execute();
  // Closes the window when it is showing (OnClose runs).
  void CloseDialog();
  bool Visible() const;


  // Find Next: FindText and the options from the controls, frFindNext set (frReplace
  // and frReplaceAll cleared), then OnFind.
  void PressFindNext();
  // Cancel: closes the window; nothing when it is not showing.
  void PressCancel();

  // The window (nullptr before first use), for tests that drive its widgets. Its
  // widgets are named FindEdit, ReplaceEdit, WholeWordBox, MatchCaseBox, DirectionBox,
  // UpButton, DownButton, FindNextButton, ReplaceButton, ReplaceAllButton, CancelButton.
  QWidget* Window() const;

 protected:
  struct Impl;  // the window and its controls
  TFindDialog(TComponent* owner, bool replace);
  Impl& Controls();
  // Fields to controls and back.
  virtual void ToControls();
  virtual void FromControls();
  // Starts a button press: false when the button is disabled.
  bool BeginPress(int button);
  void Closed();

  std::unique_ptr<Impl> impl_;
};

class TReplaceDialog : public TFindDialog {
 public:
  explicit TReplaceDialog(TComponent* owner = nullptr);
  ~TReplaceDialog() override;

  AnsiString ReplaceText;  // CP932
  TNotifyEvent OnReplace;

  // Find Next as in the find dialog; the replace dialog always searches down (frDown
  // stays set).
  // Replace: the controls to the fields, frReplace set, frFindNext and frReplaceAll
  // cleared, then OnReplace.
  void PressReplace();
  // Replace All: as Replace with frReplaceAll set and frReplace cleared.
  void PressReplaceAll();

 protected:
  void ToControls() override;
  void FromControls() override;

 private:
  void PressReplaceButton(int button, unsigned set);
};
