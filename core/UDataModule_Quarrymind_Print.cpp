// Printing a pane and the auto-indent of the SQL pane.
#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/UDataModule_Quarrymind.h"
#include "editor/VekEdit.h"
#include "editor/VekEditSub.h"
#include "editor/VekFontChooser.h"
#include "platform/ui/Printers.h"

// Prints the active pane line by line in a font chosen from the pane's own, once the dialog is
// accepted, and indents new lines in the SQL pane. Each key but Enter records the caret line's
// leading blanks, and Enter inserts that many.
void TDataModule_Quarrymind::PrintActiveTab() {
  if (!PrintDialog_Quarrymind.Execute()) return;
  if (!Quarrymind) return;
  TVekEdit* pane = Quarrymind->ActivePane();
  if (!pane) return;
  qm::ui::TPrinterText out;
  out.Font = ChooseViewFont(pane->Font());
  out.TabCount = pane->TabCount();
  out.Rewrite();
  const TVekStrings& lines = pane->Lines();
  for (int i = 0; i < lines.Count(); ++i) out.WriteLine(TrimLineTerminator(lines.Get(i)));
  out.Close();
}

int TDataModule_Quarrymind::LeadingBlankCount() {
  if (!Quarrymind) return 0;
  TVekEdit& pane = *Quarrymind->Memo_SQL;
  const int line = pane.CaretLine();
  // A caret outside the stored lines, as in an empty pane, counts as no indent.
  if (line < 0 || line >= pane.Lines().Count()) return 0;
  const AnsiString& text = pane.Lines().Get(line);
  int n = 0;
  while (n < static_cast<int>(text.size()) && text[static_cast<size_t>(n)] == ' ') ++n;
  // Tabs end the count: two spaces, a tab and a space give 2.
  return n;
}

void TDataModule_Quarrymind::SqlEditorKeyPress(char& key) {
  if (!Quarrymind) return;
  TVekEdit& pane = *Quarrymind->Memo_SQL;
  if (key == 13) {
    AutoIndentLine = pane.CaretLine();
    // Uses the width from the last other key, not a fresh count.
    if (AutoIndentWidth > 0) pane.SetSelText(Spaces(AutoIndentWidth));
  } else {
    AutoIndentWidth = LeadingBlankCount();
  }
}
