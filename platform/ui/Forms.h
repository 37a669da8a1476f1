#pragma once
// Forms, data modules and the application object.
//
// A form is a top-level window (QMainWindow) whose controls are members of the form
// class. Application->CreateForm constructs a form or data module and then runs its
// OnCreate; the first form created is the main form, shown by Run. Closing the main
// form ends the message loop.
#include <QEventLoop>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/ui/Controls.h"

class QMainWindow;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

using TModalResult = int;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                       mrYes = 6, mrNo = 7, mrAll = 8;

class TMainMenu;
class TStatusBar;

// Where a form is put each time it is shown: where its bounds say (poDesigned), centred
// on the primary screen's work area (poScreenCenter), or centred on the window it is
// opened from (poOwnerFormCenter: its owner when that is a showing form, else the active
// window, else the main form; the screen when there is none). Always kept on the screen.
enum TPosition { poDesigned, poScreenCenter, poOwnerFormCenter };

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  QWidget* ClientWidget() const override { return client_; }
  QMainWindow* Window() const;

  AnsiString Caption() const;
  void SetCaption(const AnsiString& caption);
  // BorderStyle bsSingle: the window keeps its present size; the user cannot resize it.
  void SetFixedSize();

  // Shows the form modeless (OnShow runs first); raises it when it is already showing.
  void Show();
  // Shows the form application-modal and runs a local loop until ModalResult is set or
  // the form is closed; returns ModalResult.
  TModalResult ShowModal();
  // Runs OnClose (Action caHide, caFree for the main form); caNone keeps it open.
  void Close();
  void Hide() { SetVisible(false); }
  // True when this is the active window of the application.
  bool Active() const;
  void BringToFront();
  bool Minimized() const;
  void Restore();

  TPosition Position = poDesigned;

  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r);
  // Drops the mouse and key input addressed to this window that waits now, when the
  // loop delivers it (nothing runs here): input given while a long task held it, which
  // it could not answer then.
  void DropQueuedInput();
  bool Modal() const { return modalLoop_ != nullptr; }

  void SetMenu(TMainMenu* menu);
  void SetStatusBar(TStatusBar* bar);

  TNotifyEvent OnCreate, OnShow, OnActivate, OnDeactivate, OnResize, OnDestroy;
  TCloseEvent OnClose;

  // Runs OnCreate through the event entry (called by Application->CreateForm).
  void DoCreate();
  // Qt window events (called by the window).
  void HandleActivation(bool active);
  void HandleResize() { qm::ui::Fire(OnResize, this); }

 private:
  QWidget* client_ = nullptr;
  TModalResult modalResult_ = mrNone;
  QEventLoop* modalLoop_ = nullptr;
  bool closedDuringShow_ = false;
  bool inShow_ = false;
  void PlaceForShow();
};

// While a long task holds the loop (it does not return to it until it ends): Poll()
// paints the windows and hands a click on one button of the task's window, or that
// window's close, to onClose; the window's other input is dropped. Every other window's
// input and close wait for the loop after the task: given again, in order, when the
// watch ends. No timer or socket notice runs inside Poll(). Calls queued to the loop
// (QMetaObject::invokeMethod, and QTimer::singleShot with no delay, which Qt queues so)
// are delivered there with the input: Qt delivers them in the same pass and offers no
// way to hold one for later.
class TaskInputWatch {
 public:
  TaskInputWatch(TForm& form, TControl& closeButton, std::function<void()> onClose);
  // No window of its own: the input and close of every window wait.
  TaskInputWatch();
  ~TaskInputWatch();
  TaskInputWatch(const TaskInputWatch&) = delete;
  TaskInputWatch& operator=(const TaskInputWatch&) = delete;
  // One pass of the loop, at most every 50 ms.
  void Poll();

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

class TDataModule : public TComponent {
 public:
  explicit TDataModule(TComponent* owner = nullptr) : TComponent(owner) {}
  TNotifyEvent OnCreate, OnDestroy;
  void DoCreate() { qm::ui::Fire(OnCreate, this); }
};

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

// Flags and answers of Application->MessageBox.
constexpr int MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
              MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5;
constexpr int MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30,
              MB_ICONEXCLAMATION = 0x30, MB_ICONINFORMATION = 0x40, MB_ICONASTERISK = 0x40;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

class TApplication : public TComponent {
 public:
  TApplication() = default;

  // Creates the Qt application from the command line.
  void Initialize(int& argc, char** argv);

  // Constructs T into ref (with this as owner when T takes one), then runs its
  // OnCreate; the first form becomes the main form. The object lives until Destroy.
  template <class T>
  void CreateForm(T*& ref) {
    std::shared_ptr<T> obj;
    if constexpr (std::is_constructible_v<T, TComponent*>) obj = std::make_shared<T>(this);
    else obj = std::make_shared<T>();
    ref = obj.get();
    if constexpr (std::is_base_of_v<TForm, T>) {
      if (!MainForm) MainForm = obj.get();
    }
    owned_.push_back(obj);
    if constexpr (requires { ref->DoCreate(); }) ref->DoCreate();
  }

  // Shows the main form and runs the message loop until Terminate (the main form's
  // close). Returns at once when Terminate ran already.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Processes pending events without waiting.
  void ProcessMessages();
  // Runs call from the message loop, once the events waiting now have run.
  void Queue(std::function<void()> call);
  // Frees every form and data module CreateForm made, newest first.
  void Destroy();

  // Routes an exception caught at an event entry: OnException when set, else the
  // default box; EAbort is silent.
  void HandleException(TObject* sender, const std::exception& e);
  void ShowException(const std::exception& e);

  // Runs OnActivate as the application becoming active.
  void DoActivate();
  void DoDeactivate();
  bool Active() const { return active_; }

  int MessageBox(const AnsiString& text, const AnsiString& caption, int flags);

  TForm* MainForm = nullptr;
  AnsiString Title = "Quarrymind";
  bool ShowMainForm = true;
  TNotifyEvent OnActivate, OnDeactivate;
  TExceptionEvent OnException;

 private:
  std::vector<std::shared_ptr<void>> owned_;
  bool terminated_ = false;
  bool active_ = false;
  bool watching_ = false;
  void WatchState();
};

extern TApplication* Application;

// Window bounds kept on the primary screen's work area: the size no larger than the
// area (and no smaller than a usable minimum), the position such that the whole
// window lies on it. Any int is accepted (settings files may hold anything).
struct TBounds {
  int left = 0, top = 0, width = 0, height = 0;
};
TBounds ClampToScreen(TBounds b);
// The primary screen's work area (all zero without a screen).
TBounds ScreenWorkArea();

namespace qm::ui {
// Moves a top-level window so that it is centred on owner (on the primary screen's work
// area when owner is null) and lies on that area. Forms with a centring Position, the
// message boxes and the common dialogs are placed this way, also without a window manager.
void CentreWindow(QWidget* window, const QWidget* owner);
// The window a dialog opened now belongs to: the active window when it is not the dialog
// itself, else the main form when it is showing; null when there is none.
QWidget* DialogOwner(const QWidget* dialog = nullptr);
}  // namespace qm::ui
