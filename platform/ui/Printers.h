#pragma once
// The print dialog and the printer text output.
//
// TPrintDialog chooses where the next print job goes: a printer, or a PDF file (Qt's
// print dialog offers both). Scripted, the answer's file name is the PDF file; an
// accepted answer without one prints to the default printer.
//
// TPrinterText is the class library's printer text file: each line written becomes one
// printed line in the output's font, a page full of lines starts a new page, and
// closing it ends the job. A line wider than the page goes on over as many printed
// lines as it needs, so nothing is cut off. Failures raise EInOutError.
#include <QFont>
#include <memory>

#include "platform/ui/Classes.h"

class QPainter;
class QPrinter;

class TPrintDialog : public TComponent {
 public:
  explicit TPrintDialog(TComponent* owner = nullptr) : TComponent(owner) {}
  // True when the user confirmed; the printer is then set up for the next job.
  bool Execute();
};

namespace qm::ui {

// The printer every job goes to, as the print dialog left it.
QPrinter& ThePrinter();

class TPrinterText {
 public:
  TPrinterText();
  ~TPrinterText();
  TPrinterText(const TPrinterText&) = delete;
  TPrinterText& operator=(const TPrinterText&) = delete;

  // The font of the printed text; a font sized in pixels is taken as screen pixels.
  QFont Font;
  // Tab stops every this many single-byte columns.
  int TabCount = 8;

  // Starts the print job.
  void Rewrite();
  // One CP932 line, without its terminator.
  void WriteLine(const AnsiString& line);
  // Ends the job; the output is complete only after this.
  void Close();

 private:
  void Emit(const QString& text);
  std::unique_ptr<QPainter> painter_;
  int y_ = 0, lineHeight_ = 0, pageHeight_ = 0, pageWidth_ = 0;
};

}  // namespace qm::ui
