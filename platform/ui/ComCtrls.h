#pragma once
// Tree view with its nodes, page control with its tab sheets.
#include <memory>
#include <vector>

#include "platform/ui/Controls.h"

class QTreeWidget;
class QTreeWidgetItem;
class QTabWidget;
class TTreeView;
class TImageList;

class TTreeNode {
 public:
  AnsiString Text() const;
  void SetText(const AnsiString& t);
  TTreeNode* Parent() const { return parent_; }
  int Count() const;
  TTreeNode* Item(int i) const;  // in display order
  bool HasChildren() const { return Count() > 0; }
  int Level() const { return parent_ ? parent_->Level() + 1 : 0; }
  int Index() const;  // among its siblings
  bool Expanded() const;
  void SetExpanded(bool v);
  bool Selected() const;
  int ImageIndex = -1, SelectedIndex = -1;
  // Sets the image (and the selected image) and shows its picture from the tree's images.
  void SetImageIndex(int i);
  // Removes the node's children / the node itself (the node is freed).
  void DeleteChildren();
  void Delete();
  TTreeView* TreeView() const { return tree_; }
  QTreeWidgetItem* QtItem() const { return item_; }

 private:
  friend class TTreeNodes;
  TTreeNode(TTreeView* tree, TTreeNode* parent, QTreeWidgetItem* item) : tree_(tree), parent_(parent), item_(item) {}
  TTreeView* tree_;
  TTreeNode* parent_;
  QTreeWidgetItem* item_;
};

class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView* tree) : tree_(tree) {}
  ~TTreeNodes();
  // A new last sibling of sibling (top level when sibling is nullptr or top level).
  TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
  TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
  TTreeNode* AddChildFirst(TTreeNode* parent, const AnsiString& text);
  // Every node of the tree.
  int Count() const { return static_cast<int>(all_.size()); }
  // The node at an absolute index, in tree order.
  TTreeNode* Item(int i) const;
  TTreeNode* GetFirstNode() const;
  int TopCount() const;
  TTreeNode* Top(int i) const;  // in display order
  void Clear();
  void Delete(TTreeNode* node);

 private:
  TTreeNode* Insert(TTreeNode* parent, const AnsiString& text, bool first = false);
  void Free(TTreeNode* node);
  TTreeView* tree_;
  std::vector<std::unique_ptr<TTreeNode>> all_;
};

class TTreeView : public TControl {
 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;
  TTreeNodes Items{this};
  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* node);
  void FullExpand();
  void FullCollapse();
  // Nodes kept in text order (the tree's sorting by text).
  void SetSortByText(bool v);
  TImageList* Images() const { return images_; }
  void SetImages(TImageList* images) { images_ = images; }
  // Pointer-over highlighting and whole-row selection.
  void SetHotTrack(bool v);
  void SetRowSelect(bool v);
  void SetIndent(int px);
  // The node under a point of the tree (nullptr when none).
  TTreeNode* GetNodeAt(int x, int y) const;
  // Left click on a node, or Click() from code.
  TNotifyEvent OnClick;
  TKeyEvent OnKeyDown;
  // Runs whenever the selection changes (the selected image is drawn anew).
  TNotifyEvent OnGetSelectedIndex;
  // Runs for each node just before it is freed (its children first).
  std::function<void(TObject* Sender, TTreeNode* Node)> OnDeletion;
  void Click() { qm::ui::Fire(OnClick, this); }
  QTreeWidget* Tree() const;
  TTreeNode* NodeOf(QTreeWidgetItem* item) const;

 private:
  TImageList* images_ = nullptr;
};

class TPageControl;

class TTabSheet : public TWinControl {
 public:
  explicit TTabSheet(TComponent* owner);
  void SetPageControl(TPageControl* pc);
  TPageControl* PageControl() const { return pageControl_; }
  AnsiString Caption() const { return caption_; }
  void SetCaption(const AnsiString& c);
  int PageIndex() const;
  bool TabVisible = true;

 private:
  TPageControl* pageControl_ = nullptr;
  AnsiString caption_;
};

class TPageControl : public TWinControl {
 public:
  explicit TPageControl(TComponent* owner);
  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int i) const { return pages_.at(static_cast<size_t>(i)); }
  TTabSheet* ActivePage() const;
  // Selecting from code runs no OnChange.
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int i);
  // The caption colour of one tab ($BBGGRR; a system colour: the style's text colour).
  void SetTabFontColor(int index, TColor c);
  // Shows or hides one page's tab (the page stays in the control).
  void SetTabVisible(int index, bool v);
  TNotifyEvent OnChange;
  QTabWidget* Tabs() const;

 private:
  friend class TTabSheet;
  std::vector<TTabSheet*> pages_;
};
