/*
 * Ties forms, the application object and message boxes to Qt's windows and event loop. Events pass
 * through QmApplication::notify and Dispatch, which send exceptions to
 * TApplication::HandleException instead of letting them unwind through Qt. QmWindow forwards
 * close, activation and resize events to its TForm, which runs showing, the modal loop and
 * closing. Activations are recorded in g_activated, from which DialogOwner picks the window that a
 * dialog belongs over. TaskInputWatch lets a long task on the GUI thread look at input between
 * steps, and the last functions fit windows to the screen.
 */
#include "platform/ui/Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StdCtrls.h"

namespace {

// Catches what a Qt handler outside our entries might still throw.
class QmApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // The result stays false when the handler throws, and also when Dispatch skips the event because
  // a widget is being deleted.
  bool notify(QObject* receiver, QEvent* event) override {
    bool result = false;
    qm::ui::Dispatch(Application, [&] { result = QApplication::notify(receiver, event); });
    return result;
  }
};

// Made once; freed by ShutdownQtApplication at the end of main.
QApplication* g_qtApp = nullptr;
QTranslator* g_qtTranslator = nullptr;  // a child of the QApplication

// The heap keeps what it frees for the next request, up to 32 MB at its top, and serves
// blocks up to 32 MB itself (glibc's own dynamic limits, from the start). An analysis,
// a grid's fill or a fetch takes and frees several MB every time; handed back to the
// system and faulted in again, that memory cost a quarter of a 10,000-item analysis.
void KeepFreedMemory() {
#if defined(__GLIBC__)
  // Setting this threshold also turns off glibc's own adjustment of it, so the limit stays where
  // it is put.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
#endif
}

void MakeQtApplication(int& argc, char** argv) {
  KeepFreedMemory();
  // QApplication keeps the reference to argc and the argv pointer, so both must outlive it. It has
  // to exist before the translation is loaded, since LoadQtTranslation calls EnsureQtApplication
  // and would otherwise come back here.
  g_qtApp = new QmApplication(argc, argv);
  // The program's own texts are Japanese; without the file Qt's stay English.
  qm::ui::LoadQtTranslation(QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString());
}

class QmWindow : public QMainWindow {
 public:
  // The form is still under construction when it makes its window, so the pointer is only stored
  // here.
  explicit QmWindow(TForm* form) : form_(form) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // An accepted close would let Qt hide the window at once. It is refused, and TForm::Close
    // decides what happens, as OnClose may keep the form open.
    e->ignore();
    qm::ui::Dispatch(form_, [&] { form_->Close(); });
  }
  void changeEvent(QEvent* e) override {
    QMainWindow::changeEvent(e);
    // Qt sends this event both when the window becomes active and when it stops being so;
    // isActiveWindow tells which.
    if (e->type() == QEvent::ActivationChange) form_->HandleActivation(isActiveWindow());
  }
  void resizeEvent(QResizeEvent* e) override {
    QMainWindow::resizeEvent(e);
    form_->HandleResize();
  }

 private:
  TForm* form_;
};

TApplication g_application;

}  // namespace

TApplication* Application = &g_application;

namespace {
// A count and not a flag, so that nested deletions keep it above zero until the outermost one
// ends.
int g_deletingWidgets = 0;
}  // namespace

bool qm::ui::DeletingWidget() { return g_deletingWidgets > 0; }
qm::ui::WidgetDeletion::WidgetDeletion() { ++g_deletingWidgets; }
qm::ui::WidgetDeletion::~WidgetDeletion() { --g_deletingWidgets; }

// Runs a handler at the border between Qt and the program. While a widget is being deleted the
// call is dropped, not postponed, so signals sent during destruction do not reach handlers.
// Something thrown that is no std::exception is reported as "Unknown exception".
void qm::ui::Dispatch(TObject* sender, const std::function<void()>& fn) {
  if (DeletingWidget()) return;
  try {
    fn();
  } catch (const std::exception& e) {
    Application->HandleException(sender, e);
  } catch (...) {
    Application->HandleException(sender, Exception("Unknown exception"));
  }
}

// Deleting the application also deletes the translator, its child, so that pointer is just
// cleared. An application that was made elsewhere is left alone, because g_qtApp is then null.
void qm::ui::ShutdownQtApplication() {
  delete g_qtApp;
  g_qtApp = nullptr;
  g_qtTranslator = nullptr;
}

bool qm::ui::LoadQtTranslation(const std::string& folder) {
  EnsureQtApplication();
  // The old translator goes first, so a failed load leaves none installed and Qt's texts return to
  // English.
  if (g_qtTranslator) {
    QCoreApplication::removeTranslator(g_qtTranslator);
    delete g_qtTranslator;
    g_qtTranslator = nullptr;
  }
  // The exact file: QTranslator would otherwise fall back to other names in the folder.
  const QString file = QString::fromStdString(folder) + "/qtbase_ja.qm";
  if (!QFileInfo(file).isFile()) return false;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(file) || !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  g_qtTranslator = translator;
  return true;
}

void qm::ui::EnsureQtApplication() {
  // An application made elsewhere is used as it is.
  if (QCoreApplication::instance()) return;
  // Static because QApplication goes on using argc and argv after this function has returned.
  static int argc = 1;
  static char name[] = "quarrymind";
  static char* argv[] = {name, nullptr};
  MakeQtApplication(argc, argv);
}

// ---- TForm

TForm::TForm(TComponent* owner) : TWinControl(owner, (qm::ui::EnsureQtApplication(), new QmWindow(this))) {
  // The base initialiser has already ensured a QApplication, without which no widget can be made.
  // The main window takes ownership of client_.
  client_ = new QWidget;
  Window()->setCentralWidget(client_);
  // Closing must not delete the window, because the form keeps using it and may be shown again.
  Window()->setAttribute(Qt::WA_DeleteOnClose, false);
}

TForm::~TForm() {
  if (modalLoop_) modalLoop_->quit();
}

QMainWindow* TForm::Window() const { return static_cast<QMainWindow*>(Widget()); }

AnsiString TForm::Caption() const { return qm::ui::FromQ(Window()->windowTitle()); }
void TForm::SetCaption(const AnsiString& caption) { Window()->setWindowTitle(qm::ui::ToQ(caption)); }

void TForm::DoCreate() { qm::ui::Fire(OnCreate, this); }

// OnShow runs before the window is placed, so a size set by the handler counts when centring. If
// the handler calls Close, closedDuringShow_ is set and the window does not appear.
void TForm::Show() {
  if (Showing()) {
    BringToFront();
    return;
  }
  closedDuringShow_ = false;
  inShow_ = true;
  qm::ui::Fire(OnShow, this);
  inShow_ = false;
  if (closedDuringShow_) return;
  PlaceForShow();
  Window()->show();
  Realign();
  BringToFront();
}

// Shows the form and waits in a nested event loop until a result is set. OnClose may then refuse
// with caNone, in which case the result is cleared and the wait starts again. A result set, or a
// Close called, during OnShow skips the window and the loop altogether.
TModalResult TForm::ShowModal() {
  modalResult_ = mrNone;
  // Qt applies a change of modality when the window is next shown, so this comes before show().
  Window()->setWindowModality(Qt::ApplicationModal);
  closedDuringShow_ = false;
  inShow_ = true;
  qm::ui::Fire(OnShow, this);
  inShow_ = false;
  if (!closedDuringShow_ && modalResult_ == mrNone) {
    PlaceForShow();
    Window()->show();
    Realign();
    BringToFront();
    for (;;) {
      QEventLoop loop;
      // While this pointer is set, Close turns into mrCancel and SetModalResult ends the loop.
      modalLoop_ = &loop;
      // A result may have been set while the window was being shown, when there was no loop to
      // quit; entering the loop then would wait with nothing to end it.
      if (modalResult_ == mrNone) loop.exec();
      modalLoop_ = nullptr;
      TCloseAction action = caHide;
      // If OnClose throws before changing the action, caHide stands and the form closes.
      if (OnClose) qm::ui::Dispatch(this, [&] { OnClose(this, action); });
      if (action != caNone) break;
      modalResult_ = mrNone;
    }
  }
  Window()->hide();
  Window()->setWindowModality(Qt::NonModal);
  return modalResult_;
}

namespace {

// Swallows the mouse and key input addressed to one window.
class InputDrop : public QObject {
 public:
  // A child of the window: it goes with it.
  explicit InputDrop(QWidget* window) : QObject(window), window_(window) {}
  // The filter sits on the application and so sees events for all its widgets; those of other
  // windows, and other kinds of event, pass through.
  bool eventFilter(QObject* target, QEvent* e) override {
    switch (e->type()) {
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu: {
        auto* w = qobject_cast<QWidget*>(target);
        // Input reaches the native window object first, which is no QWidget. It passes here, and
        // the widget event made from it is the one dropped.
        if (!w || w->window() != window_) return false;
        // An accepted override keeps a menu shortcut from firing on the key.
        e->accept();
        return true;
      }
      default:
        return false;
    }
  }

 private:
  QWidget* window_;
};

}  // namespace

void TForm::DropQueuedInput() {
  QCoreApplication* app = QCoreApplication::instance();
  QWidget* window = Widget() ? Widget()->window() : nullptr;
  if (!app || !window) return;
  // Nothing runs here: the filter meets the waiting input when the loop delivers it, and
  // goes once the loop has been round twice (input the window system has read is
  // delivered one pass after it is read). Input of other windows runs there, as always.
  auto* drop = new InputDrop(window);
  app->installEventFilter(drop);
  // With the filter as context, the timers die with it if the window is destroyed first, and Qt
  // forgets a destroyed event filter by itself.
  QTimer::singleShot(0, drop, [drop] {
    QTimer::singleShot(0, drop, [drop] {
      QCoreApplication::instance()->removeEventFilter(drop);
      drop->deleteLater();
    });
  });
}

// Decides what becomes of input that Poll finds waiting. In the task's own window, a close or a
// click on the button calls onClose_, and other mouse and key input is dropped. Input for other
// windows is held and given back when the filter is destroyed. Without a window of its own, a task
// has all such input held.
class TaskInputWatch::Filter : public QObject {
 public:
  Filter(QWidget* window, QWidget* button, std::function<void()> onClose)
      : window_(window), button_(button), onClose_(std::move(onClose)), own_(true) {}
  Filter() : own_(false) {}

  ~Filter() override {
    // Queued behind the input waiting now, in the order it was given.
    for (Held& h : held_) {
      // The widget may have been deleted while the task ran.
      if (!h.target) continue;
      if (h.event) {
        // postEvent takes ownership of the event, hence release().
        QCoreApplication::postEvent(h.target, h.event.release());
      } else {
        // The close is queued as a call, which keeps its place among the posted events. The
        // pointer is tested again when the call runs, since an earlier event may have deleted the
        // window.
        QPointer<QWidget> w = h.target;
        QMetaObject::invokeMethod(
            qApp, [w] {
              if (w) w->close();
            },
            Qt::QueuedConnection);
      }
    }
  }

  void Poll() {
    QCoreApplication* app = QCoreApplication::instance();
    // Once the task's own window is gone, polling stops.
    if (!app || (own_ && !window_)) return;
    const auto now = std::chrono::steady_clock::now();
    // A tight loop may call Poll at every step: of calls at 0, 20 and 60 ms, those at 0 and 60
    // process events. The polled_ flag lets the first one through, as last_ holds no time yet.
    if (polled_ && now - last_ < std::chrono::milliseconds(50)) return;
    polled_ = true;
    last_ = now;
    // Installed just for this one pass, so input delivered by other event loops is not held or
    // dropped.
    app->installEventFilter(this);
    // Timers and socket notifiers are left waiting, so their handlers do not run in the middle of
    // the task.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers);
    app->removeEventFilter(this);
  }

  bool eventFilter(QObject* target, QEvent* e) override {
    auto* w = qobject_cast<QWidget*>(target);
    if (!w || (own_ && !window_)) return false;
    const bool mine = own_ && w->window() == window_;
    switch (e->type()) {
      case QEvent::Close:
        if (!w->isWindow()) return false;
        // Ignoring the event and returning true below keeps the window open while the task may
        // still be using it.
        e->ignore();
        if (mine) onClose_();
        else held_.push_back({w, nullptr});
        return true;
      case QEvent::ShortcutOverride:
        // No shortcut runs now: the key itself is held or dropped below.
        e->accept();
        return true;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
        if (mine) {
          if (IsClickOnButton(w, e)) onClose_();
        } else {
          // Qt keeps ownership of the event and frees it after delivery, so a copy is stored.
          held_.push_back({w, std::unique_ptr<QEvent>(e->clone())});
        }
        return true;
      default:
        return false;
    }
  }

 private:
  struct Held {
    QPointer<QWidget> target;
    std::unique_ptr<QEvent> event;  // none: the window's close
  };

  // The button does not see its own input, so a click is recognised here: a left release inside
  // it, or Space, Return or Enter going down. A disabled button does not count.
  bool IsClickOnButton(QWidget* w, QEvent* e) const {
    if (!button_ || w != button_ || !button_->isEnabled()) return false;
    if (e->type() == QEvent::MouseButtonRelease) {
      auto* m = static_cast<QMouseEvent*>(e);
      return m->button() == Qt::LeftButton && button_->rect().contains(m->position().toPoint());
    }
    if (e->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(e)->key();
      return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    return false;
  }

  // Both become null if the widget is deleted during the task.
  QPointer<QWidget> window_, button_;
  std::function<void()> onClose_;
  bool own_;  // the task has a window of its own
  std::vector<Held> held_;
  bool polled_ = false;
  std::chrono::steady_clock::time_point last_;
};

// A form without a widget gives a null window, and Poll then returns without processing events.
TaskInputWatch::TaskInputWatch(TForm& form, TControl& closeButton, std::function<void()> onClose)
    : filter_(std::make_unique<Filter>(form.Widget() ? form.Widget()->window() : nullptr, closeButton.Widget(),
                                       std::move(onClose))) {}

TaskInputWatch::TaskInputWatch() : filter_(std::make_unique<Filter>()) {}

// Destroying the filter is what hands the held input back to the other windows.
TaskInputWatch::~TaskInputWatch() = default;

void TaskInputWatch::Poll() { filter_->Poll(); }

// The result is kept even when no loop is running, because ShowModal looks at it before it waits.
// Setting mrNone does not end the loop.
void TForm::SetModalResult(TModalResult r) {
  modalResult_ = r;
  if (modalLoop_ && r != mrNone) modalLoop_->quit();
}

void TForm::Close() {
  // For a modal form OnClose is not run here; ShowModal runs it once its loop has ended.
  if (modalLoop_) {
    SetModalResult(mrCancel);
    return;
  }
  const bool isMain = Application->MainForm == this;
  // OnClose may change this default. Any action other than caNone and caMinimize hides the window,
  // and for the main form it also ends the program.
  TCloseAction action = isMain ? caFree : caHide;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  // Show or ShowModal is still inside OnShow and must learn that it should not go on to show the
  // window.
  if (inShow_) closedDuringShow_ = true;
  if (action == caMinimize) {
    Window()->showMinimized();
    return;
  }
  Window()->hide();
  if (isMain) Application->Terminate();
}

bool TForm::Active() const { return QApplication::activeWindow() == Window(); }

void TForm::BringToFront() {
  // Raising a minimized window would not bring it back to its normal size.
  if (Window()->isMinimized()) Window()->showNormal();
  Window()->raise();
  Window()->activateWindow();
}

bool TForm::Minimized() const { return Window()->isMinimized(); }
void TForm::Restore() { Window()->showNormal(); }

namespace {
// Form windows in the order they were last activated, the latest last: without a window
// manager no window becomes active again when a dialog over it closes.
std::vector<QPointer<QWidget>> g_activated;
}  // namespace

void TForm::HandleActivation(bool active) {
  if (active) {
    // Removes the form's earlier entry and those of deleted windows before appending: with A, B in
    // the list, activating A gives B, A. The list is updated before the event runs, so a dialog
    // opened by OnActivate finds this form as the latest.
    std::erase_if(g_activated, [this](const QPointer<QWidget>& w) { return !w || w == Window(); });
    g_activated.emplace_back(Window());
  }
  qm::ui::Fire(active ? OnActivate : OnDeactivate, this);
}

void TForm::SetMenu(TMainMenu* menu) { menu->AttachTo(Window()); }

void TForm::SetStatusBar(TStatusBar* bar) { Window()->setStatusBar(static_cast<QStatusBar*>(bar->Widget())); }

// ---- TApplication

void TApplication::Initialize(int& argc, char** argv) {
  if (!QCoreApplication::instance()) MakeQtApplication(argc, argv);
  WatchState();
}

void TApplication::WatchState() {
  // Initialize and Run both come here, but the signal is connected once.
  if (watching_) return;
  qm::ui::EnsureQtApplication();
  watching_ = true;
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, qApp, [this](Qt::ApplicationState s) {
    // Comparing with active_ filters out changes between two inactive states, such as from
    // inactive to hidden, so OnDeactivate runs once.
    const bool nowActive = s == Qt::ApplicationActive;
    if (nowActive && !active_) DoActivate();
    else if (!nowActive && active_) DoDeactivate();
  });
}

void TApplication::Run() {
  WatchState();
  // A quit() before exec() has no effect, so the flag is tested instead, and again after Show
  // because OnShow may call Terminate.
  if (terminated_) return;
  if (MainForm && ShowMainForm) MainForm->Show();
  if (terminated_) return;
  QApplication::exec();
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

// Handlers for input and timers run inside this call, so the caller must be ready for its own
// state to change or for being entered again.
void TApplication::ProcessMessages() { QCoreApplication::processEvents(); }

// The call runs when control is back in the event loop, not inside the current handler, and is
// dropped if the application object goes first. A zero-delay timer also makes it wait for a pass
// that handles timers.
void TApplication::Queue(std::function<void()> call) {
  QTimer::singleShot(0, qApp, [call = std::move(call)] { qm::ui::Dispatch(nullptr, call); });
}

// Removes from the back, so the last entry goes first. MainForm is cleared because its form may
// have been among them.
void TApplication::Destroy() {
  while (!owned_.empty()) owned_.pop_back();
  MainForm = nullptr;
}

void TApplication::DoActivate() {
  // Set before the event runs, so a handler that changes the state again is compared with the
  // right value.
  active_ = true;
  qm::ui::Fire(OnActivate, this);
}

void TApplication::DoDeactivate() {
  active_ = false;
  qm::ui::Fire(OnDeactivate, this);
}

// EAbort ends an operation without a message. A failure in the handler or in the message box goes
// to stderr and no further: Dispatch calls this from its catch blocks, and a new exception would
// unwind through Qt.
void TApplication::HandleException(TObject* sender, const std::exception& e) {
  if (dynamic_cast<const EAbort*>(&e)) return;
  try {
    if (OnException) OnException(sender, e);
    else ShowException(e);
  } catch (const std::exception& inner) {
    std::fprintf(stderr, "quarrymind: exception handler failed: %s: %s\n", ExceptionClassName(inner), inner.what());
  } catch (...) {
    std::fprintf(stderr, "quarrymind: exception handler failed\n");
  }
}

void TApplication::ShowException(const std::exception& e) { MessageBox(e.what(), Title, MB_OK | MB_ICONSTOP); }

// The low four bits of flags choose the buttons and the next four the icon; other bits are
// ignored. MB_YESNO with MB_ICONQUESTION, for instance, gives Yes and No with the Confirmation
// icon. Values not listed give an OK button and no icon.
int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, int flags) {
  using namespace qm::ui;
  DialogRequest r;
  r.kind = DialogKind::MessageBox;
  r.text = text;
  r.caption = caption;
  switch (flags & 0xF0) {
    case MB_ICONERROR: r.icon = DialogIcon::Error; break;
    case MB_ICONQUESTION: r.icon = DialogIcon::Confirmation; break;
    case MB_ICONWARNING: r.icon = DialogIcon::Warning; break;
    case MB_ICONINFORMATION: r.icon = DialogIcon::Information; break;
    default: r.icon = DialogIcon::None; break;
  }
  switch (flags & 0x0F) {
    case MB_OKCANCEL: r.buttons = {DialogButton::Ok, DialogButton::Cancel}; break;
    case MB_ABORTRETRYIGNORE: r.buttons = {DialogButton::Abort, DialogButton::Retry, DialogButton::Ignore}; break;
    case MB_YESNOCANCEL: r.buttons = {DialogButton::Yes, DialogButton::No, DialogButton::Cancel}; break;
    case MB_YESNO: r.buttons = {DialogButton::Yes, DialogButton::No}; break;
    case MB_RETRYCANCEL: r.buttons = {DialogButton::Retry, DialogButton::Cancel}; break;
    default: r.buttons = {DialogButton::Ok}; break;
  }
  DialogAnswer a = RunDialog(r);
  switch (a.button) {
    case DialogButton::Ok: return IDOK;
    case DialogButton::Cancel: return IDCANCEL;
    case DialogButton::Yes: return IDYES;
    case DialogButton::No: return IDNO;
    case DialogButton::Abort: return IDABORT;
    case DialogButton::Retry: return IDRETRY;
    case DialogButton::Ignore: return IDIGNORE;
    default: return IDOK;
  }
}

// Fixes the size the form has at this moment, so it belongs after the size has been set.
void TForm::SetFixedSize() { Window()->setFixedSize(Width(), Height()); }

void TForm::PlaceForShow() {
  if (Position == poDesigned) return;
  QWidget* owner = nullptr;
  // The owner form is used if it is showing; otherwise DialogOwner picks a window. For the
  // remaining positions owner stays null, which centres on the screen.
  if (Position == poOwnerFormCenter) {
    auto* form = dynamic_cast<TForm*>(Owner);
    owner = form && form != this && form->Showing() ? form->Window() : qm::ui::DialogOwner(Window());
  }
  qm::ui::CentreWindow(Window(), owner);
}

// Tries the active window, then the visible windows from the latest activated backwards, then the
// main form. The dialog itself is passed over at each step, and null means there is nothing to
// centre on.
QWidget* qm::ui::DialogOwner(const QWidget* dialog) {
  QWidget* active = QApplication::activeWindow();
  if (active && active != dialog && active->isVisible()) return active;
  for (auto w = g_activated.rbegin(); w != g_activated.rend(); ++w)
    if (*w && *w != dialog && (*w)->isVisible()) return *w;
  TForm* main = Application->MainForm;
  if (main && main->Window() != dialog && main->Showing()) return main->Window();
  return nullptr;
}

void qm::ui::CentreWindow(QWidget* window, const QWidget* owner) {
  if (!window) return;
  const TBounds screen = ScreenWorkArea();
  // Before the window is framed, its frame size equals its own size. The difference is then
  // borrowed from a framed window: 400x300 next to one whose frame adds 8 and 30 counts as
  // 408x330.
  QSize size = window->frameGeometry().size();
  if (size == window->size()) {
    // Not framed yet: it will be framed as the owner, or another shown window, is.
    auto framed = [](const QWidget* w) { return w && w->isVisible() && w->frameGeometry().size() != w->size(); };
    const QWidget* like = framed(owner) ? owner : nullptr;
    for (const QWidget* w : QApplication::topLevelWidgets())
      if (!like && w != window && framed(w)) like = w;
    if (like) size += like->frameGeometry().size() - like->size();
  }
  // An owner at x 100 and 800 wide puts a window 400 wide at 100 + (800 - 400) / 2 = 300.
  const QRect around = owner ? owner->frameGeometry() : QRect(screen.left, screen.top, screen.width, screen.height);
  int left = around.x() + (around.width() - size.width()) / 2;
  int top = around.y() + (around.height() - size.height()) / 2;
  // Without a screen the work area is empty, and clamping to it would force the window to the
  // origin.
  if (screen.width > 0 && screen.height > 0) {
    // On the screen: the top left corner first, where a window too large for it keeps its title bar.
    left = std::max(screen.left, std::min(left, screen.left + screen.width - size.width()));
    // On a screen from 0 to 768, a window 900 high gets min(top, -132) and then max(0, -132) = 0.
    top = std::max(screen.top, std::min(top, screen.top + screen.height - size.height()));
  }
  // move() positions the frame's corner, which is why the frame size is used throughout.
  window->move(left, top);
}

TBounds ScreenWorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect a = screen->availableGeometry();
  return {a.x(), a.y(), a.width(), a.height()};
}

// Fits bounds to the primary screen. If there is no screen, or its area is empty, 1024x768 at the
// origin stands in.
TBounds ClampToScreen(TBounds b) {
  int64_t areaLeft = 0, areaTop = 0, areaWidth = 1024, areaHeight = 768;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect a = screen->availableGeometry();
    if (a.width() > 0 && a.height() > 0) {
      areaLeft = a.x();
      areaTop = a.y();
      areaWidth = a.width();
      areaHeight = a.height();
    }
  }
  // In 64 bits, so that no sum of two settings overflows.
  auto fit = [](int64_t pos, int64_t size, int64_t start, int64_t length, int64_t minimum) {
    // The size is fixed first, since the range for the position depends on it. On an area smaller
    // than the minimum, the minimum drops to the area's length, because clamp needs its lower
    // bound not to exceed the upper.
    size = std::clamp<int64_t>(size, std::min(minimum, length), length);
    // On an area from 0 to 1920, a window 400 wide at 1800 moves to 1520.
    pos = std::clamp<int64_t>(pos, start, start + length - size);
    return std::pair<int, int>(static_cast<int>(pos), static_cast<int>(size));
  };
  // A width of 50 becomes 200 here, and in the next line a height of 50 becomes 150, given an area
  // at least that large.
  const auto [left, width] = fit(b.left, b.width, areaLeft, areaWidth, 200);
  const auto [top, height] = fit(b.top, b.height, areaTop, areaHeight, 150);
  return {left, top, width, height};
}
