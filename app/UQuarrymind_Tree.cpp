// The main window's tree handlers, the object search and the hand-made panel borders.
#include "app/Forms.h"
#include "app/UQuarrymind.h"
#include "core/StatementAnalyzer.h"
#include "core/UDataModule_Quarrymind.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Handles dragging of the hand-made panel borders, selection in the database tree and the object
// search. A mouse move notes the panel in HoverPanel, a press near its edge starts a drag, and the
// release turns the offset into TabWidth or GridHeight; WidthState and HeightState remember a
// panel held at a limit for later resizes. Tree handlers copy the selection into the data module's
// node pointers, whose children the search then lists. AliasOf climbs to the top-level node, the
// data source, and gives null for null.
TTreeNode* AliasOf(TTreeNode* n) {
  while (n && n->Parent()) n = n->Parent();
  return n;
}

bool IsQueryableKind(const AnsiString& kind) { return kind == "Table" || kind == "View" || kind == "Synonym"; }

}  // namespace

// ---- panel borders

void TQuarrymind::PanelSQLMouseMove(TObject* Sender, unsigned Shift, int X, int Y) {
  // Set before FormMouseMove, which resets the pointer of every border panel not named here. The
  // grab zone is X 0 to 3; during a drag the split pointer stays wherever the mouse goes.
  HoverPanel = "PanelSQL";
  PanelSQL.SetCursor((X >= 0 && X < 4) || SplitterDragging == 1 ? crHSplit : crDefault);
  FormMouseMove(Sender, Shift, X, Y);
}

void TQuarrymind::PanelGridMouseMove(TObject* Sender, unsigned Shift, int X, int Y) {
  HoverPanel = "PanelGrid";
  const TCursor c = (Y >= 0 && Y < 4) || SplitterDragging == 1 ? crVSplit : crDefault;
  PanelGrid.SetCursor(c);
  PanelGridTitle.SetCursor(c);
  FormMouseMove(Sender, Shift, X, Y);
}

void TQuarrymind::PanelGridTitleMouseMove(TObject* Sender, unsigned Shift, int X, int Y) {
  // The title counts as part of PanelGrid: HoverPanel gets the same name and Y is tested the same
  // way, so the grid can be dragged by its title too.
  PanelGridMouseMove(Sender, Shift, X, Y);
}

void TQuarrymind::PanelTreeViewMouseMove(TObject* Sender, unsigned Shift, int X, int Y) {
  HoverPanel = "PanelTreeView";
  // Returns before FormMouseMove, so at this edge the other panels keep their pointers.
  if (X < 2) {
    PanelTreeView.SetCursor(crDefault);
    return;
  }
  FormMouseMove(Sender, Shift, X, Y);
}

void TQuarrymind::FormMouseMove(TObject*, unsigned, int, int) {
  if (SplitterDragging == 1) return;
  if (HoverPanel != "PanelSQL") PanelSQL.SetCursor(crDefault);
  if (HoverPanel != "PanelGrid") {
    PanelGrid.SetCursor(crDefault);
    PanelGridTitle.SetCursor(crDefault);
  }
}

void TQuarrymind::PanelMouseDown(TObject* Sender, TMouseButton, unsigned, int X, int Y) {
  if ((HoverPanel == "PanelSQL" && X >= 0 && X < 4) || (HoverPanel == "PanelGrid" && Y >= 0 && Y < 4)) {
    SplitterDragging = 1;
    // Kept for PanelMouseUp, which uses another minimum height when the drag began on the title.
    dragStart_ = dynamic_cast<TControl*>(Sender);
  }
}

void TQuarrymind::PanelMouseUp(TObject*, TMouseButton, unsigned, int X, int Y) {
  if (SplitterDragging == 1) {
    if (HoverPanel != "PanelGrid") {
      // X counts from the panel's left edge, so dragging left makes it negative and the panel
      // wider: width 400 and X -50 give 450. With a base width of 1000 the limit is 994; X -700
      // would give 1100, so the width becomes 994 and WidthState 2.
      const int w = TabWidth - X;
      const int limit = PanelFormBase.Width() - 6;
      if (w < 3) {
        TabWidth = 3;
        WidthState = 1;
      } else if (w > limit) {
        TabWidth = limit;
        WidthState = 2;
      } else {
        TabWidth = w;
        WidthState = 0;
      }
      PanelSQL.SetWidth(TabWidth);
    } else {
      const int h = GridHeight - Y;
      const int limit = Height() - 110;
      if (h > limit) {
        GridHeight = limit;
        // The minimum is 50 from the title and 53 from the panel. With h 51 a title drag keeps 51
        // and state 0, while a panel drag gives 53 and state 1.
        HeightState = 2;
      } else if (dragStart_ == &PanelGridTitle) {
        GridHeight = h >= 50 ? h : 50;
        HeightState = h >= 50 ? 0 : 1;
      } else {
        GridHeight = h > 52 ? h : 53;
        HeightState = h > 52 ? 0 : 1;
      }
      PanelGrid.SetHeight(GridHeight);
    }
  }
  SplitterDragging = 0;
  dragStart_ = nullptr;
}

void TQuarrymind::FormResize(TObject*) {
  // The module may not exist yet, and while it is laying out the window the sizes are left alone.
  if (DataModule_Quarrymind && DataModule_Quarrymind->LayoutInProgress) return;
  const int widthLimit = PanelFormBase.Width() - 6;
  const int heightLimit = Height() - 110;
  if (TabWidth < 3) TabWidth = 3;
  if (TabWidth > widthLimit) TabWidth = widthLimit;
  if (GridHeight > heightLimit) GridHeight = heightLimit;
  // After the upper limit on purpose: at a window height of 140 the limit is 30, and this line
  // brings GridHeight back to 50.
  if (GridHeight < 50) GridHeight = 50;
  ApplyPanelStates();
}

// State 1 means held at the minimum, 2 at the maximum, 0 a free size that is kept. The maximum is
// worked out anew, so a panel at its limit follows the window: base width 1000 to 1200 takes it
// from 994 to 1194.
void TQuarrymind::ApplyPanelStates() {
  if (WidthState == 1) TabWidth = 3;
  else if (WidthState == 2) TabWidth = PanelFormBase.Width() - 6;
  if (HeightState == 1) GridHeight = 50;
  else if (HeightState == 2) GridHeight = Height() - 110;
  PanelSQL.SetWidth(TabWidth);
  PanelGrid.SetHeight(GridHeight);
}

// ---- tree

void TQuarrymind::TreeViewDBClick(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  StatusBar1.SetSimpleText("");
  // What the last SQL run left in the module is cleared before TreeNodeSelected acts on the node.
  // Enter, refresh and the search list come through here as well, after setting the selection.
  dm.StatementKind = 0;
  DBGrid.SetVisible(true);
  dm.SelectText = "";
  dm.WrittenItems.clear();
  dm.FromMark.clear();
  dm.CountSqlText = 0;
  dm.TreeNodeSelected();
}

void TQuarrymind::TreeViewDBKeyDown(TObject* Sender, unsigned short& Key, unsigned) {
  if (Key == 13) TreeViewDBClick(Sender);
}

void TQuarrymind::TreeViewDBMouseDown(TObject*, TMouseButton Button, unsigned, int, int) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  // A right click only moves the module's node pointers and driver name for the pop-up's commands;
  // it does not call TreeNodeSelected. Before a first node has been noted it does nothing.
  if (Button != mbRight || dm.LastClickedNodeText.empty()) return;
  TTreeNode* s = TreeViewDB.Selected();
  if (!s) return;
  TTreeNode* a = AliasOf(s);
  // Same data source, same text and children already there: the pointers are kept.
  if (dm.CurrentDatabaseNode && a->Text() == dm.CurrentDatabaseNode->Text() && s->Text() == dm.LastClickedNodeText &&
      s->HasChildren())
    return;
  dm.LastClickedNodeText = s->Text();
  if (s->Level() == 0) {
    dm.CurrentDatabaseNode = s;
    dm.SelectedParentNode = nullptr;
    dm.ReadAliasDriverName(s);
    if (!s->HasChildren()) dm.AddObjectKindNodes();
    dm.SqlTextState = qm::core::kSqlTextNode;
    dm.SelectedNode = nullptr;
  } else if (s->Level() == 1) {
    dm.CurrentDatabaseNode = s->Parent();
    dm.SelectedParentNode = s;
    dm.ReadAliasDriverName(s->Parent());
    dm.SqlTextState = qm::core::kSqlTextNode;
    dm.SelectedNode = s;
  } else {
    TTreeNode* k = s->Parent();
    dm.CurrentDatabaseNode = AliasOf(k);
    dm.SelectedParentNode = k;
    // For a table, view or synonym the state of the SQL text is left as it was.
    if (!IsQueryableKind(k->Text())) dm.SqlTextState = qm::core::kSqlTextNode;
    dm.SelectedNode = k;
    dm.ReadAliasDriverName(dm.CurrentDatabaseNode);
  }
  dm.SelectedObjectNode = s;
}

void TQuarrymind::TreeViewDBGetSelectedIndex(TObject*) {
  if (!DataModule_Quarrymind) return;
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TTreeNode* s = TreeViewDB.Selected();
  if (!s) return;
  // Remembered so that the driver name is read again only when the data source changes, not on
  // each move within it.
  TTreeNode* const before = dm.CurrentDatabaseNode;
  if (s->Level() == 0) {
    dm.CurrentDatabaseNode = s;
    dm.SelectedParentNode = nullptr;
  } else if (s->Level() == 1) {
    dm.CurrentDatabaseNode = s->Parent();
    dm.SelectedParentNode = s;
  } else {
    dm.CurrentDatabaseNode = AliasOf(s);
    dm.SelectedParentNode = s->Parent();
  }
  // A selection moved to another data source (by the keys) runs there as its kind.
  if (dm.CurrentDatabaseNode != before) {
    try {
      dm.ReadAliasDriverName(dm.CurrentDatabaseNode);
    } catch (const EDBEngineError&) {
      dm.DriverName.clear();  // a data source no longer configured
    }
  }
}

void TQuarrymind::ExpandAll() { TreeViewDB.FullExpand(); }

void TQuarrymind::CollapseAll() {
  // Taken before the collapse, since the selected node may be hidden by it. Null without a
  // selection.
  TTreeNode* top = AliasOf(TreeViewDB.Selected());
  TreeViewDB.FullCollapse();
  if (top) TreeViewDB.SetSelected(top);
}

void TQuarrymind::ExpandSelected() {
  TTreeNode* s = TreeViewDB.Selected();
  if (s && !s->Expanded() && s->HasChildren()) s->SetExpanded(true);
}

void TQuarrymind::CollapseSelected() {
  TTreeNode* s = TreeViewDB.Selected();
  // A top-level node has no parent to fold, which the last line relies on.
  if (!s || s->Level() == 0) return;
  if (s->Expanded()) s->SetExpanded(false);
  else s->Parent()->SetExpanded(false);
}

void TQuarrymind::RefreshSelected() {
  TTreeNode* s = TreeViewDB.Selected();
  if (!s) return;
  if (s->Level() >= 2) {
    // The children are about to be deleted, so the selection first moves from the object to its
    // kind node, which survives.
    s = s->Parent();
    TreeViewDB.SetSelected(s);
  }
  s->DeleteChildren();
  TreeViewDBClick(&TreeViewDB);
}

// ---- object search

bool TQuarrymind::ContainsFolded(const AnsiString& text, const AnsiString& pattern) {
  // Folds a to z only, so "emp" is found in "EMPLOYEE". An empty pattern is found in every text.
  auto fold = [](const AnsiString& s) {
    AnsiString out = s;
    for (size_t i = 0; i < out.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(out[i]);
      // In code page 932 a trail byte can have the value of a small letter. Folding it would turn
      // the bytes 83 61 into 83 41, a different character.
      if (qm::rtl::IsLeadByte(c) && i + 1 < out.size()) {
        ++i;  // the trail byte stays as it is
        continue;
      }
      if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  };
  return fold(text).find(fold(pattern)) != AnsiString::npos;
}

void TQuarrymind::EditSearchKeyDown(TObject*, unsigned short& Key, unsigned) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  if (Key == 13) {
    ListBoxSearchResult.Items.Clear();
    // The search covers the direct children of the current kind node. With a data source selected
    // this is null and the list is hidden.
    TTreeNode* parent = dm.SelectedParentNode;
    if (!parent) {
      ListBoxSearchResult.SetVisible(false);
      return;
    }
    const AnsiString pattern = EditSearch.Text();
    for (int i = 0; i < parent->Count(); ++i) {
      const AnsiString t = parent->Item(i)->Text();
      if (ContainsFolded(t, pattern)) ListBoxSearchResult.Items.Add(t);
    }
    if (ListBoxSearchResult.Items.Count() == 0) {
      if (!pattern.empty()) ShowMessage("\"" + pattern + "\"" + SJ("  を含むオブジェクトが見つかりませんでした。     "));
      ListBoxSearchResult.SetVisible(false);
    } else {
      ListBoxSearchResult.SetVisible(true);
    }
  } else if (Key == 27) {
    ListBoxSearchResult.SetVisible(false);
  }
}

void TQuarrymind::EditSearchEnter(TObject*) { EditSearch.SetColor(0xFFFF00); }
void TQuarrymind::EditSearchExit(TObject*) { EditSearch.SetColor(0xFF000005); }  // the window colour

void TQuarrymind::Panel3Resize(TObject*) { EditSearch.SetWidth(PanelTreeViewTitle.Width() - 3); }

void TQuarrymind::ListBoxSearchResultDblClick(TObject*) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  TTreeNode* parent = dm.SelectedParentNode;
  const int i = ListBoxSearchResult.ItemIndex();
  if (!parent || i < 0) return;
  const AnsiString item = ListBoxSearchResult.Items[i];
  // The list holds only texts, so the node is found again by its name; if names are equal, the
  // last one ends up selected.
  for (int c = 0; c < parent->Count(); ++c)
    if (parent->Item(c)->Text() == item) TreeViewDB.SetSelected(parent->Item(c));
  TreeViewDBClick(&TreeViewDB);
}

void TQuarrymind::ListBoxSearchResultKeyDown(TObject*, unsigned short& Key, unsigned) {
  TDataModule_Quarrymind& dm = *DataModule_Quarrymind;
  if (Key == 13) {
    ListBoxSearchResult.Items.Clear();
    TTreeNode* kind = dm.SelectedNode;
    if (!kind) {
      ListBoxSearchResult.SetVisible(false);
      return;
    }
    const AnsiString pattern = EditSearch.Text();
    for (int i = 0; i < kind->Count(); ++i) {
      const AnsiString t = kind->Item(i)->Text();
      // Matches exact bytes among the children of SelectedNode: here "emp" does not find
      // "EMPLOYEE", unlike in EditSearchKeyDown.
      if (t.find(pattern) != AnsiString::npos) ListBoxSearchResult.Items.Add(t);
    }
    ListBoxSearchResult.SetVisible(true);
  } else if (Key == 27) {
    ListBoxSearchResult.SetVisible(false);
  }
}
