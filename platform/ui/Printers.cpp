/*
 * Sends text to one shared QPrinter, which TPrintDialog sets up and TPrinterText draws on. A job
 * runs Rewrite, then WriteLine for the lines, then Close. WriteLine expands tabs and splits a line
 * by measured width, and Emit places the pieces and starts new pages. An existing painter_ is the
 * mark of a running job.
 */
#include "platform/ui/Printers.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/CentredDialog.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/QtText.h"

namespace qm::ui {

QPrinter& ThePrinter() {
  EnsureQtApplication();
  // Made once and kept to the end: its engine must not outlive the application.
  static QPrinter* printer = new QPrinter(QPrinter::HighResolution);
  return *printer;
}

DialogAnswer RealPrintDialog(const DialogRequest&) {
  QPrinter& p = ThePrinter();
  Centred<QPrintDialog> dialog(&p, DialogOwner());
  if (dialog.exec() != QDialog::Accepted) return DialogAnswer::Cancel();
  // The dialog has set the printer up itself (a printer or its PDF file).
  return DialogAnswer::Choose(p.outputFormat() == QPrinter::PdfFormat ? FromOsPath(p.outputFileName().toStdString())
                                                                       : AnsiString());
}

namespace {

// Expands tabs to blanks, counting CP932 bytes as the pane's columns do.
AnsiString ExpandTabs(const AnsiString& line, int tabCount) {
  // Also keeps the modulo below from dividing by zero.
  if (tabCount < 1) tabCount = 8;
  AnsiString out;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '\t') {
      // The length so far stands for the column: after "ab" with stops of 8, 8 - 2 gives 6 blanks,
      // and at column 8 a tab gives a full 8.
      out.append(static_cast<size_t>(tabCount - static_cast<int>(out.size()) % tabCount), ' ');
      continue;
    }
    out += line[i];
    // The second byte is copied together with its lead byte, since it may itself look like a lead
    // byte and would put the pairing out of step.
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead && i + 1 < line.size()) out += line[++i];
  }
  return out;
}

}  // namespace

TPrinterText::TPrinterText() = default;
TPrinterText::~TPrinterText() {
  // Ends a job that was not closed, without reporting a failure, as a destructor should not throw.
  if (painter_ && painter_->isActive()) painter_->end();
}

void TPrinterText::Rewrite() {
  QPrinter& printer = ThePrinter();
  painter_ = std::make_unique<QPainter>();
  if (!painter_->begin(&printer)) {
    // Without a painter, WriteLine reports that no job is running and Close does nothing.
    painter_.reset();
    const AnsiString target = printer.outputFormat() == QPrinter::PdfFormat ? FromQ(printer.outputFileName())
                                                                             : FromQ(printer.printerName());
    throw EInOutError(qm::rtl::Utf8ToCp932("印刷を開始できません。") + target);
  }
  QFont f = Font;
  // Printer pixels are much smaller than screen pixels, so the size is turned into points at 96
  // pixels an inch: 16 pixels become 12 points.
  if (f.pixelSize() > 0) f.setPointSizeF(f.pixelSize() * 72.0 / 96.0);
  painter_->setFont(f);
  const QFontMetrics fm(painter_->font(), &printer);
  lineHeight_ = fm.lineSpacing();
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  pageHeight_ = page.height();
  pageWidth_ = page.width();
  y_ = 0;
}

void TPrinterText::Emit(const QString& text) {
  // With a page of 1050 and lines of 100, the tenth line ends at 1000 and fits, and the eleventh
  // starts a page. The test for y_ > 0 keeps a line taller than the page from leaving an empty
  // page before it.
  if (y_ + lineHeight_ > pageHeight_ && y_ > 0) {
    if (!ThePrinter().newPage()) throw EInOutError(qm::rtl::Utf8ToCp932("印刷できません。"));
    y_ = 0;
  }
  const QFontMetrics fm(painter_->font(), &ThePrinter());
  // drawText takes the baseline, so the ascent is added to the top of the line.
  painter_->drawText(0, y_ + fm.ascent(), text);
  y_ += lineHeight_;
}

void TPrinterText::WriteLine(const AnsiString& line) {
  if (!painter_) throw EInOutError(qm::rtl::Utf8ToCp932("印刷が開始されていません。"));
  const QString text = ToQ(ExpandTabs(line, TabCount));
  const QFontMetrics fm(painter_->font(), &ThePrinter());
  // A line wider than the page goes on over further printed lines.
  auto fits = [&](qsizetype from, qsizetype to) { return fm.horizontalAdvance(text.mid(from, to - from)) <= pageWidth_; };
  qsizetype start = 0;
  // The body runs once even for empty text, so an empty line still takes up its height.
  do {
    qsizetype end = text.size();
    if (!fits(start, end)) {
      // The longest piece that fits, at least one character.
      qsizetype lo = start + 1, hi = end - 1;
      // Binary search for the cut. The midpoint is rounded up because lo = mid would not move
      // otherwise: with lo 4 and hi 5, rounding down gives 4 again.
      while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fits(start, mid)) lo = mid;
        else hi = mid - 1;
      }
      end = lo;
      // Moves the cut before a surrogate pair it would split, unless the piece would become empty
      // and the loop stand still.
      if (end < text.size() && text[end].isLowSurrogate() && end > start + 1) --end;
    }
    Emit(text.mid(start, end - start));
    start = end;
  } while (start < text.size());
}

void TPrinterText::Close() {
  if (!painter_) return;
  const bool ok = painter_->end();
  // Dropped before the throw, so the job counts as closed even when ending it failed.
  painter_.reset();
  if (!ok) throw EInOutError(qm::rtl::Utf8ToCp932("印刷を終了できません。"));
}

}  // namespace qm::ui

bool TPrintDialog::Execute() {
  using namespace qm::ui;
  DialogRequest r;
  r.kind = DialogKind::PrintDialog;
  const DialogAnswer a = RunDialog(r);
  if (!a.accepted) return false;
  // The real dialog has set the printer up already; this repeats only what it chose.
  QPrinter& p = ThePrinter();
  if (!a.fileName.empty()) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(ToOsPath(a.fileName)));
  } else if (p.outputFormat() == QPrinter::PdfFormat) {
    // An accepted answer without a file name must not reuse the PDF file of an earlier job.
    p.setOutputFileName(QString());
    p.setOutputFormat(QPrinter::NativeFormat);
  }
  return true;
}
