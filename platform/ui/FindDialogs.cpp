/*
 * Builds the find and replace windows and moves their state between the widgets and the dialog's
 * public fields. Execute loads the fields into the controls when it shows a hidden window. A
 * button click goes through Dispatch to a Press routine, which checks that the button is enabled,
 * copies the controls back, sets the action bit in Options and raises the event. Controls builds
 * the window on first use and hands out the same Impl afterwards. The replace dialog follows the
 * same path with an extra edit, two more buttons and its own event.
 */
#include "platform/ui/FindDialogs.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/ui/QtText.h"

using qm::ui::FromQ;
using qm::ui::ToQ;

namespace {

enum Button { bFindNext, bReplace, bReplaceAll };

// Esc, the title bar's button and Cancel all end in reject(); the owner closes.
class FindWindow : public QDialog {
 public:
  explicit FindWindow(std::function<void()> onReject) : onReject_(std::move(onReject)) {}
  // The base reject() is not called, so the window stays up until the callback hides it, by way of
  // PressCancel and CloseDialog.
  void reject() override { onReject_(); }

 private:
  std::function<void()> onReject_;
};

// Changes one bit and keeps the rest, such as the hide and disable flags: clearing frMatchCase in
// 0x21 leaves 0x01, which is frDown.
void SetOption(TFindOptions& options, TFindOption bit, bool on) {
  if (on) options |= bit;
  else options &= ~static_cast<unsigned>(bit);
}

QPushButton* NewButton(QWidget* parent, const char* name, const AnsiString& caption) {
  auto* b = new QPushButton(ToQ(caption), parent);
  b->setObjectName(name);
  // Buttons in a QDialog are auto-default, and a focused one would answer Enter itself; with this
  // off, Enter goes to Find Next.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The window owns the widgets as their Qt parent, so the raw pointers live as long as it does. The
// replace widgets stay null in the find dialog, and the direction widgets stay null in the replace
// dialog.
struct TFindDialog::Impl {
  // Set by the constructor before the window exists; it decides which widgets Controls builds.
  bool replace = false;
  std::unique_ptr<FindWindow> window;
  QLineEdit* findEdit = nullptr;
  QLineEdit* replaceEdit = nullptr;
  QCheckBox* wholeWord = nullptr;
  QCheckBox* matchCase = nullptr;
  QGroupBox* direction = nullptr;
  QRadioButton* up = nullptr;
  QRadioButton* down = nullptr;
  QPushButton* findNext = nullptr;
  QPushButton* replaceOne = nullptr;
  QPushButton* replaceAll = nullptr;
  QPushButton* cancel = nullptr;

  QPushButton* ButtonOf(int b) const {
    switch (b) {
      case bReplace: return replaceOne;
      case bReplaceAll: return replaceAll;
      default: return findNext;
    }
  }
  bool Showing() const { return window && window->isVisible(); }
  // The find text's buttons work only with something to find.
  void UpdateButtons() const {
    // The two replace buttons are null in the find dialog, so the loop skips them.
    const bool any = !findEdit->text().isEmpty();
    for (QPushButton* b : {findNext, replaceOne, replaceAll})
      if (b) b->setEnabled(any);
  }
};

TFindDialog::TFindDialog(TComponent* owner) : TFindDialog(owner, false) {}

// Only the kind is recorded here. Building the window would be too early, because Controls casts
// this to TReplaceDialog, whose part is not constructed yet.
TFindDialog::TFindDialog(TComponent* owner, bool replace) : TComponent(owner), impl_(std::make_unique<Impl>()) {
  impl_->replace = replace;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TFindDialog::~TFindDialog() = default;

QWidget* TFindDialog::Window() const { return impl_->window.get(); }

TFindDialog::Impl& TFindDialog::Controls() {
  Impl& c = *impl_;
  if (c.window) return c;
  qm::ui::EnsureQtApplication();
  // The window belongs to this dialog's Impl, so the captured pointer stays valid while the window
  // can call back. Dispatch keeps an exception from unwinding through Qt.
  c.window = std::make_unique<FindWindow>([this] { qm::ui::Dispatch(this, [this] { PressCancel(); }); });
  FindWindow* w = c.window.get();
  w->setWindowTitle(ToQ(c.replace ? SJ("置換") : SJ("検索")));
  w->setModal(false);
  w->setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  auto* fields = new QGridLayout;
  auto* findLabel = new QLabel(ToQ(SJ("検索する文字列(&N):")), w);
  c.findEdit = new QLineEdit(w);
  c.findEdit->setObjectName("FindEdit");
  c.findEdit->setMinimumWidth(200);
  // The buddy receives the focus when the label's Alt key is pressed.
  findLabel->setBuddy(c.findEdit);
  fields->addWidget(findLabel, 0, 0);
  fields->addWidget(c.findEdit, 0, 1);
  if (c.replace) {
    auto* replaceLabel = new QLabel(ToQ(SJ("置換後の文字列(&P):")), w);
    c.replaceEdit = new QLineEdit(w);
    c.replaceEdit->setObjectName("ReplaceEdit");
    replaceLabel->setBuddy(c.replaceEdit);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(c.replaceEdit, 1, 1);
  }

  auto* checks = new QVBoxLayout;
  c.wholeWord = new QCheckBox(ToQ(SJ("単語単位で探す(&W)")), w);
  c.wholeWord->setObjectName("WholeWordBox");
  c.matchCase = new QCheckBox(ToQ(SJ("大文字と小文字を区別する(&C)")), w);
  c.matchCase->setObjectName("MatchCaseBox");
  checks->addWidget(c.wholeWord);
  checks->addWidget(c.matchCase);
  auto* options = new QHBoxLayout;
  options->addLayout(checks);
  // The replace dialog has no direction to choose; its FromControls sets frDown instead.
  if (!c.replace) {
    c.direction = new QGroupBox(ToQ(SJ("方向")), w);
    c.direction->setObjectName("DirectionBox");
    c.up = new QRadioButton(ToQ(SJ("上へ(&U)")), c.direction);
    c.up->setObjectName("UpButton");
    c.down = new QRadioButton(ToQ(SJ("下へ(&D)")), c.direction);
    c.down->setObjectName("DownButton");
    // Radio buttons with the same parent exclude each other, so checking one clears the other
    // without a button group.
    auto* radios = new QHBoxLayout(c.direction);
    radios->addWidget(c.up);
    radios->addWidget(c.down);
    options->addWidget(c.direction);
  }

  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addStretch();
  left->addLayout(options);

  auto* buttons = new QVBoxLayout;
  c.findNext = NewButton(w, "FindNextButton", SJ("次を検索(&F)"));
  c.findNext->setDefault(true);
  buttons->addWidget(c.findNext);
  if (c.replace) {
    c.replaceOne = NewButton(w, "ReplaceButton", SJ("置換して次に(&R)"));
    c.replaceAll = NewButton(w, "ReplaceAllButton", SJ("すべて置換(&A)"));
    buttons->addWidget(c.replaceOne);
    buttons->addWidget(c.replaceAll);
  }
  c.cancel = NewButton(w, "CancelButton", SJ("キャンセル"));
  buttons->addWidget(c.cancel);
  buttons->addStretch();

  auto* all = new QHBoxLayout(w);
  all->addLayout(left);
  all->addLayout(buttons);
  // The window keeps to its layout's size hint: it shrinks when options are hidden, and the user
  // cannot resize it.
  all->setSizeConstraint(QLayout::SetFixedSize);

  // The capture refers to the Impl that owns the window, not to the local name, so it remains
  // valid after this function returns.
  QObject::connect(c.findEdit, &QLineEdit::textChanged, w, [&c] { c.UpdateButtons(); });
  QObject::connect(c.findNext, &QPushButton::clicked, w, [this] { qm::ui::Dispatch(this, [this] { PressFindNext(); }); });
  QObject::connect(c.cancel, &QPushButton::clicked, w, [this] { qm::ui::Dispatch(this, [this] { PressCancel(); }); });
  if (c.replace) {
    // Only a TReplaceDialog builds the replace buttons.
    auto* self = static_cast<TReplaceDialog*>(this);
    QObject::connect(c.replaceOne, &QPushButton::clicked, w, [self] { qm::ui::Dispatch(self, [self] { self->PressReplace(); }); });
    QObject::connect(c.replaceAll, &QPushButton::clicked, w, [self] { qm::ui::Dispatch(self, [self] { self->PressReplaceAll(); }); });
  }
  // The new edit is empty and has emitted no textChanged, so the buttons must be disabled by hand.
  c.UpdateButtons();
  return c;
}

void TFindDialog::ToControls() {
  Impl& c = Controls();
  c.findEdit->setText(ToQ(FindText));
  c.wholeWord->setChecked(Options & frWholeWord);
  c.wholeWord->setVisible(!(Options & frHideWholeWord));
  c.wholeWord->setEnabled(!(Options & frDisableWholeWord));
  c.matchCase->setChecked(Options & frMatchCase);
  c.matchCase->setVisible(!(Options & frHideMatchCase));
  c.matchCase->setEnabled(!(Options & frDisableMatchCase));
  if (c.direction) {
    (Options & frDown ? c.down : c.up)->setChecked(true);
    c.direction->setVisible(!(Options & frHideUpDown));
    c.direction->setEnabled(!(Options & frDisableUpDown));
  }
  // setText emits nothing when the text is unchanged, so the button states are set here in any
  // case.
  c.UpdateButtons();
}

// Hidden and disabled boxes still report their checked state, so an option passed in with a hide
// flag comes back unchanged.
void TFindDialog::FromControls() {
  Impl& c = Controls();
  FindText = FromQ(c.findEdit->text());
  SetOption(Options, frWholeWord, c.wholeWord->isChecked());
  SetOption(Options, frMatchCase, c.matchCase->isChecked());
  if (c.direction) SetOption(Options, frDown, c.down->isChecked());
}

bool TFindDialog::Execute() {
  Impl& c = Controls();
  FindWindow* w = c.window.get();
  if (!c.Showing()) {
    ToControls();
    // Kept above the window it was opened from, without being owned by it.
    QWidget* from = QApplication::activeWindow();
    // Asking for the id creates the native window; before that windowHandle() is null and no
    // transient parent can be set.
    w->winId();
    if (from && from != w && from->windowHandle()) w->windowHandle()->setTransientParent(from->windowHandle());
    w->show();
    // With the old text selected, typing replaces it.
    c.findEdit->selectAll();
    c.findEdit->setFocus();
  }
  w->raise();
  w->activateWindow();
  return c.Showing();
}

void TFindDialog::CloseDialog() {
  // Returning early keeps OnClose from running twice for one closing. The window is hidden first,
  // so Visible is already false inside the handler.
  if (!impl_->Showing()) return;
  impl_->window->hide();
  Closed();
}

void TFindDialog::Closed() {
  if (OnClose) OnClose(this);
}

bool TFindDialog::Visible() const { return impl_->Showing(); }

bool TFindDialog::BeginPress(int button) {
  Impl& c = Controls();
  // Filling the controls first also sets the buttons from FindText, so an empty FindText makes the
  // press fail even while the window is hidden. FromControls then reads the same values back.
  if (!c.Showing()) ToControls();
  return c.ButtonOf(button)->isEnabled();
}

void TFindDialog::PressFindNext() {
  if (!BeginPress(bFindNext)) return;
  FromControls();
  // The action bits exclude each other: 0x201, frDown with frReplace, becomes 0x003, frDown with
  // frFindNext.
  Options = (Options & ~static_cast<unsigned>(frReplace | frReplaceAll)) | frFindNext;
  if (OnFind) OnFind(this);
}

void TFindDialog::PressCancel() { CloseDialog(); }

// ---- TReplaceDialog

TReplaceDialog::TReplaceDialog(TComponent* owner) : TFindDialog(owner, true) {}

TReplaceDialog::~TReplaceDialog() = default;

void TReplaceDialog::ToControls() {
  TFindDialog::ToControls();
  Controls().replaceEdit->setText(ToQ(ReplaceText));
}

void TReplaceDialog::FromControls() {
  TFindDialog::FromControls();
  ReplaceText = FromQ(Controls().replaceEdit->text());
  // The base leaves frDown alone when there is no direction box. As this override also serves Find
  // Next, a caller who cleared the bit gets it set again on each press.
  Options |= frDown;
}

void TReplaceDialog::PressReplaceButton(int button, unsigned set) {
  if (!BeginPress(button)) return;
  FromControls();
  // One action bit replaces another: 0x003 with frReplaceAll becomes 0x401, keeping frDown.
  Options = (Options & ~static_cast<unsigned>(frFindNext | frReplace | frReplaceAll)) | set;
  if (OnReplace) OnReplace(this);
}

void TReplaceDialog::PressReplace() { PressReplaceButton(bReplace, frReplace); }
void TReplaceDialog::PressReplaceAll() { PressReplaceButton(bReplaceAll, frReplaceAll); }
