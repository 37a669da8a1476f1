#pragma once
// The folder list: a tree of folders rooted at the file system's root ("/"), opened
// down to the folder shown. Folders are read when their node is first opened; hidden
// folders are listed only on the way to the folder shown.
#include "platform/ui/Controls.h"

class QTreeWidget;
class QTreeWidgetItem;

class TDirectoryListBox : public TControl {
 public:
  explicit TDirectoryListBox(TComponent* owner);
  // The folder shown: "/" for the root, otherwise without a trailing "/".
  AnsiString Directory() const;
  // Opens the tree down to the folder and selects it (OnChange runs when the folder
  // shown changes). False, and nothing changes, when the folder cannot be opened.
  bool SetDirectory(const AnsiString& path);
  // The user chose a folder (a click); OnChange follows every change of the folder.
  TNotifyEvent OnClick, OnChange;
  QTreeWidget* Tree() const;

 private:
  QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& name, bool add);
  void Fill(QTreeWidgetItem* item);
};
