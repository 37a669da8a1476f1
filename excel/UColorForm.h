#pragma once
// TColorForm: the palette of 40 spreadsheet colours. Each swatch is a frame panel
// (Panel2, Panel4 ... Panel80) holding its colour patch (Panel3 ... Panel81); the frame
// that holds the choice is painted blue. "Ok" stores the choice where ColorContext says.
#include <array>
#include <memory>

#include "excel/ExcelContext.h"

#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TColorForm : public TForm {
 public:
  explicit TColorForm(TComponent* owner, qm::excel::ExcelContext& context = qm::excel::ProgramContext());
  ~TColorForm() override;

  static constexpr int kSwatchCount = 40;
  // The palette index of swatch k (row k / 8, column k % 8).
  static int SwatchIndex(int k);
  // The swatch of a palette index, -1 when it has none.
  static int SwatchOf(int colorIndex);

  // Panel n, 2 to 81: even numbers are frames, odd ones their patches.
  TPanel& Panel(int n);
  TColor PanelColor(int n) const;
  TButton Button_Ok{this};
  TButton Button_Cancel{this};

  // The index the picker holds and the screen colour that goes with it.
  int ColorIndex = 0;
  TColor ColorValue = 0;

  // The handler family of the swatches, by panel number.
  void PanelMouseDown(int n);  // patch: focuses its frame
  void PanelEnter(int n);      // patch: focuses its frame; frame: becomes the choice
  void PanelExit(int n);       // frame: back to the menu colour
  void PanelDblClick(int n);   // patch (and the red frame): confirms
  // Frames the swatch of ColorIndex; other indexes frame nothing.
  void SelectColorIndex();
  // The swatch whose frame holds the choice, -1 for none.
  int ChosenSwatch() const { return chosen_; }

  void FormShow(TObject* Sender);
  void Button_OkClick(TObject* Sender);
  void Button_CancelClick(TObject* Sender);

 private:
  void Paint(int n, TColor c);
  std::array<std::unique_ptr<TPanel>, 2 * kSwatchCount> panels_;
  std::array<TColor, 2 * kSwatchCount> colors_{};
  int chosen_ = -1;
  qm::excel::ExcelContext& context_;
};
