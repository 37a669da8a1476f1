/*
 * Lets the user pick a palette colour from a grid of swatches and stores it in the setting that
 * ColorContext names. Each swatch is a frame panel with a colour patch inside; mouse, focus and
 * double click all lead to PanelEnter on the frame, which records the choice in ColorIndex and
 * ColorValue. Ok hands these to the context and the open settings form, Cancel only closes. Set
 * ColorIndex before showing the form, as FormShow marks its swatch.
 */
#include "excel/UColorForm.h"

#include <utility>

#include "app/Forms.h"
#include "excel/UExcelFormatForm.h"
#include "excel/UExcelSettingForm.h"

namespace {

constexpr TColor kMenuColor = 0xFF000004;
// A TColor holds red in the lowest byte, then green, then blue: 83, 130, 208.
constexpr TColor kChosenBlue = 83 | (130 << 8) | (208u << 16);

// Palette indexes of the swatches, row by row.
constexpr int kIndexes[TColorForm::kSwatchCount] = {1,  53, 52, 51, 49, 11, 55, 56, 9,  46, 12, 10, 14, 5,
                                                    47, 16, 3,  45, 43, 50, 42, 41, 13, 48, 7,  44, 6,  4,
                                                    8,  33, 54, 15, 38, 40, 36, 35, 34, 37, 39, 2};

}  // namespace

// Returns 0 for a position outside the grid; no swatch has that index.
int TColorForm::SwatchIndex(int k) { return k >= 0 && k < kSwatchCount ? kIndexes[k] : 0; }

int TColorForm::SwatchOf(int colorIndex) {
  for (int k = 0; k < kSwatchCount; ++k)
    if (kIndexes[k] == colorIndex) return k;
  return -1;
}

TColorForm::TColorForm(TComponent* owner, qm::excel::ExcelContext& context)
    : TForm(owner), context_(context) {
  Name = "ColorForm";
  SetCaption("ColorForm");
  SetBounds(0, 0, 215, 168);
  Position = poOwnerFormCenter;
  for (int k = 0; k < kSwatchCount; ++k) {
    // Panels are numbered from 2, frames even and patches odd. Swatch k = 9 has frame 20 and patch
    // 21, and its frame sits in the second column of the second row, at 34, 32.
    const int frame = 2 + 2 * k, patch = frame + 1;
    panels_[static_cast<size_t>(frame - 2)] = std::make_unique<TPanel>(this);
    panels_[static_cast<size_t>(patch - 2)] = std::make_unique<TPanel>(this);
    TPanel& f = Panel(frame);
    TPanel& p = Panel(patch);
    f.Name = "Panel" + IntToStr(frame);
    p.Name = "Panel" + IntToStr(patch);
    f.SetParent(this);
    f.SetBounds(10 + 24 * (k % 8), 8 + 24 * (k / 8), 24, 24);
    p.SetParent(&f);
    p.SetBounds(2, 2, 20, 20);
    for (auto [panel, n] : {std::pair{&f, frame}, std::pair{&p, patch}}) {
      panel->SetBevelOuter(bvNone);
      // The number is captured by value because the handler runs long after the loop has ended.
      panel->OnEnter = [this, n = n](TObject*) { PanelEnter(n); };
      panel->OnExit = [this, n = n](TObject*) { PanelExit(n); };
      panel->OnDblClick = [this, n = n](TObject*) { PanelDblClick(n); };
    }
    f.SetTabStop(true);
    p.OnMouseDown = [this, patch](TObject*, TMouseButton, unsigned, int, int) { PanelMouseDown(patch); };
    Paint(frame, kMenuColor);
    Paint(patch, qm::excel::PaletteColor(kIndexes[k]));
  }
  Button_Ok.SetParent(this);
  Button_Ok.SetCaption("Ok");
  Button_Ok.SetBounds(16, 136, 65, 25);
  Button_Ok.OnClick = [this](TObject* s) { Button_OkClick(s); };
  Button_Cancel.SetParent(this);
  Button_Cancel.SetCaption("Cancel");
  Button_Cancel.SetBounds(130, 136, 65, 25);
  Button_Cancel.OnClick = [this](TObject* s) { Button_CancelClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
}

TColorForm::~TColorForm() = default;

TPanel& TColorForm::Panel(int n) { return *panels_.at(static_cast<size_t>(n - 2)); }
TColor TColorForm::PanelColor(int n) const { return colors_.at(static_cast<size_t>(n - 2)); }

// Keeps the colour in colors_ as well, since PanelColor reads it from there and not from the
// panel.
void TColorForm::Paint(int n, TColor c) {
  colors_[static_cast<size_t>(n - 2)] = c;
  Panel(n).SetColor(c);
}

void TColorForm::PanelMouseDown(int n) { PanelEnter(n); }

void TColorForm::PanelEnter(int n) {
  if (n % 2 == 1) {
    // A patch hands the focus to its frame; the frame's entry makes the choice even
    // when the window has no focus to give.
    Panel(n - 1).SetFocus();
    PanelEnter(n - 1);
    return;
  }
  const int k = (n - 2) / 2;
  // The old frame is cleared first, as PanelExit resets chosen_. Entering the same frame again
  // skips this.
  if (chosen_ >= 0 && chosen_ != k) PanelExit(2 + 2 * chosen_);
  chosen_ = k;
  Paint(n, kChosenBlue);
  // The frame itself is now painted blue, so the colour comes from its patch, n + 1. Frame 20
  // gives k = 9 and palette index 46.
  ColorValue = PanelColor(n + 1);
  ColorIndex = kIndexes[k];
}

// Removes the mark but keeps ColorIndex and ColorValue, so the choice survives when the focus
// moves on to the Ok button.
void TColorForm::PanelExit(int n) {
  if (n % 2 == 1) return;
  Paint(n, kMenuColor);
  if (chosen_ == (n - 2) / 2) chosen_ = -1;
}

void TColorForm::PanelDblClick(int n) {
  PanelEnter(n);
  Button_OkClick(this);
}

// A ColorIndex that no swatch has leaves the grid unmarked and the value unchanged.
void TColorForm::SelectColorIndex() {
  if (chosen_ >= 0) PanelExit(2 + 2 * chosen_);
  const int k = SwatchOf(ColorIndex);
  if (k >= 0) PanelEnter(3 + 2 * k);
}

void TColorForm::FormShow(TObject*) { SelectColorIndex(); }

// The context texts must match letter for letter, "Gropu" included; an unknown one stores nothing
// and the form just closes. The setting is stored even when the form that displays it does not
// exist.
void TColorForm::Button_OkClick(TObject*) {
  const AnsiString& context = context_.State().ColorContext;
  if (context == "ExcelSettingForm.TitleRow") {
    context_.TitleBackColorIndex() = ColorIndex;
    if (ExcelSettingForm) ExcelSettingForm->Edit_TitleRow_Color.SetColor(ColorValue);
  } else if (context == "ExcelSettingForm.TitleFont") {
    context_.TitleFontColorIndex() = ColorIndex;
    if (ExcelSettingForm) ExcelSettingForm->Edit_TitleRow_Color.SetFontColor(ColorValue);
  } else if (context == "ExcelFormatForm.GropuSumColor") {
    context_.GroupColor(false) = ColorIndex;
    if (ExcelFormatForm) ExcelFormatForm->Edit_Color.SetColor(ColorValue);
  } else if (context == "ExcelFormatForm.GropuAvgColor") {
    context_.GroupColor(true) = ColorIndex;
    if (ExcelFormatForm) ExcelFormatForm->Edit_Color.SetColor(ColorValue);
  }
  Close();
}

void TColorForm::Button_CancelClick(TObject*) { Close(); }
