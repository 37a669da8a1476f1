#pragma once
// Standard controls: panels, buttons, labels, edits, check boxes, combo boxes, memos,
// the status bar. Events reached by the user run through qm::ui::Dispatch.
#include <cstdint>

#include "platform/rtl/StringList.h"
#include "platform/ui/Controls.h"

class QFrame;
class QLabel;
class QLineEdit;
class QCheckBox;
class QRadioButton;
class QComboBox;
class QPlainTextEdit;
class QAbstractButton;
class QListWidget;


enum TBevelCut { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* owner);  // mouse events are watched from the start
  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& c) { caption_ = c; }
  // The background ($BBGGRR; clWindow and the other system colours as the style has them).
  void SetColor(TColor c);
  // The outer frame: none, sunken or raised (raised at first).
  void SetBevelOuter(TBevelCut b);
  // Takes the focus on a click and by Tab.
  void SetTabStop(bool v);
  TNotifyEvent OnResize;
  // Focus coming and going; a double click with OnDblClick set goes no further.
  TNotifyEvent OnEnter, OnExit, OnDblClick;

 private:
  AnsiString caption_;
};

class TButtonControl : public TControl {
 public:
  TButtonControl(TComponent* owner, QAbstractButton* button);
  AnsiString Caption() const;
  void SetCaption(const AnsiString& c);
  // Runs the button as a click would (OnClick, then ModalResult on the form).
  virtual void Click();
  TNotifyEvent OnClick;
  int ModalResult = 0;

 protected:
  QAbstractButton* Button() const;
};

class TButton : public TButtonControl {
 public:
  explicit TButton(TComponent* owner);
  // Default: Enter in the form presses it.
  void SetDefault(bool v);
};

class TSpeedButton : public TButtonControl {
 public:
  explicit TSpeedButton(TComponent* owner);
};

class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);
  AnsiString Caption() const;
  void SetCaption(const AnsiString& c);
  // Shows the program's icon (the application's, else the style's drive icon), pixels square.
  void ShowProgramIcon(int pixels);
};

class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner);
  AnsiString Text() const;
  // Runs OnChange when the text changes, from code as from the user.
  void SetText(const AnsiString& t);
  char PasswordChar() const { return passwordChar_; }
  // A password edit shows c for each character and takes no input-method text.
  void SetPasswordChar(char c);
  // Typed and pasted text keeps to the digits 0-9; text set by the program is not filtered.
  void SetNumbersOnly(bool v);
  int MaxLength() const { return maxLength_; }
  // Limit in CP932 bytes; 0 is no limit.
  void SetMaxLength(int bytes);
  bool ReadOnly() const;
  void SetReadOnly(bool v);
  void SetColor(TColor c);
  void SetFontColor(TColor c);
  // The colours last set (the window and window-text system colours at first).
  TColor Color() const { return color_; }
  TColor FontColor() const { return fontColor_; }
  TNotifyEvent OnChange, OnEnter, OnExit;
  TNotifyEvent OnDblClick;
  TKeyEvent OnKeyDown;

 private:
  QLineEdit* Line() const;
  TColor color_ = 0xFF000005, fontColor_ = 0xFF000008;
  char passwordChar_ = 0;
  int maxLength_ = 0;
  bool settingText_ = false;
};

class TCheckBox : public TControl {
 public:
  explicit TCheckBox(TComponent* owner);
  AnsiString Caption() const;
  void SetCaption(const AnsiString& c);
  bool Checked() const;
  // Runs OnClick only when the state changes.
  void SetChecked(bool v);
  TNotifyEvent OnClick;

 private:
  QCheckBox* Box() const;
};

// One of the radio buttons of its parent: checking one unchecks the others.
class TRadioButton : public TControl {
 public:
  explicit TRadioButton(TComponent* owner);
  AnsiString Caption() const;
  void SetCaption(const AnsiString& c);
  bool Checked() const;
  // Runs OnClick only when the button becomes checked.
  void SetChecked(bool v);
  TNotifyEvent OnClick;

 private:
  QRadioButton* Box() const;
};

class TComboBox;
// The items of a combo box, as the class library's TStrings.
class TComboBoxItems {
 public:
  explicit TComboBoxItems(TComboBox* owner) : owner_(owner) {}
  int Count() const;
  AnsiString operator[](int i) const;
  int Add(const AnsiString& s);
  void Delete(int i);
  void Clear();
  int IndexOf(const AnsiString& s) const;

 private:
  TComboBox* owner_;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TControl {
 public:
  explicit TComboBox(TComponent* owner);
  TComboBoxItems Items{this};
  int ItemIndex() const;
  // Selects from code; runs no OnChange. -1 clears the choice.
  void SetItemIndex(int i);
  AnsiString Text() const;
  void SetText(const AnsiString& t);
  void SetStyle(TComboBoxStyle s);
  // The user chose an item, or typed into the edit part of a csDropDown box.
  TNotifyEvent OnChange;
  QComboBox* Combo() const;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TScrollBarShow { sbNever, sbAsNeeded, sbAlways };

class TMemo : public TControl {
 public:
  explicit TMemo(TComponent* owner);
  // The scroll bars shown always (the others never).
  void SetScrollBars(TScrollStyle s);
  // When the named bars show; the others stay as they are.
  void SetScrollBarShow(TScrollStyle bars, TScrollBarShow show);
  // Long lines wrap at the control's width (the default), or scroll.
  void SetWordWrap(bool wrap);
  AnsiString Text() const;
  // Runs OnChange when the text changes.
  void SetText(const AnsiString& t);
  void Clear() { SetText(""); }
  bool ReadOnly() const;
  void SetReadOnly(bool v);
  void SetAlignRight(bool right);
  TNotifyEvent OnChange;

 private:
  QPlainTextEdit* Edit() const;
};

class TListBox;
// The items of a list box, as the class library's TStrings.
class TListBoxItems {
 public:
  explicit TListBoxItems(TListBox* owner) : owner_(owner) {}
  int Count() const;
  AnsiString operator[](int i) const;  // EListError outside 0..Count-1
  int Add(const AnsiString& s);
  void Clear();
  int IndexOf(const AnsiString& s) const;

 private:
  TListBox* owner_;
};

class TListBox : public TControl {
 public:
  explicit TListBox(TComponent* owner);
  TListBoxItems Items{this};
  int ItemIndex() const;
  void SetItemIndex(int i);  // -1 clears the choice
  void SetItemHeight(int h);
  void SetFontName(const AnsiString& face);
  TNotifyEvent OnClick, OnDblClick;  // a click on an item
  TKeyEvent OnKeyDown;
  QListWidget* List() const;

 private:
  int itemHeight_ = 13;
};

class TStatusBar : public TControl {
 public:
  explicit TStatusBar(TComponent* owner);
  AnsiString SimpleText() const { return text_; }
  void SetSimpleText(const AnsiString& t);

 private:
  AnsiString text_;
};
