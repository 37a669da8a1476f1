/*
 * Shows folders as a tree that is read one level at a time. Each node carries its full path and a
 * flag telling whether its subfolders were read; expanding a node runs Fill, which does the
 * reading once. SetDirectory walks the parts of a path from the root, filling and expanding on the
 * way, and lets Child add a folder that the listing left out. Directory reads the path back from
 * the current node.
 */
#include "platform/ui/FileCtrl.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QTreeWidget>

#include "platform/rtl/SysUtils.h"

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kFilledRole = Qt::UserRole + 1;

QString PathOf(QTreeWidgetItem* item) { return item ? item->data(0, kPathRole).toString() : QString(); }

// A folder needs read permission to be listed and execute permission to be entered.
bool CanOpen(const QString& path) {
  const QFileInfo info(path);
  return info.isDir() && info.isReadable() && info.isExecutable();
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(TComponent* owner) : TControl(owner, qm::ui::NewWidget<QTreeWidget>()) {
  QTreeWidget* t = Tree();
  t->setHeaderHidden(true);
  t->setColumnCount(1);
  t->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  t->header()->setStretchLastSection(false);
  t->resize(200, 200);
  auto* root = new QTreeWidgetItem(t, QStringList("/"));
  root->setData(0, kPathRole, QStringLiteral("/"));
  // The root has no children yet; without a forced indicator the user could not expand it, and
  // Fill would not run.
  root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  QObject::connect(t, &QTreeWidget::itemExpanded, t, [this](QTreeWidgetItem* item) { Fill(item); });
  QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
    qm::ui::Fire(OnChange, this);
  });
  QObject::connect(t, &QTreeWidget::itemClicked, t, [this](QTreeWidgetItem*, int) { qm::ui::Fire(OnClick, this); });
  t->setCurrentItem(root);
}

QTreeWidget* TDirectoryListBox::Tree() const { return static_cast<QTreeWidget*>(Widget()); }

void TDirectoryListBox::Fill(QTreeWidgetItem* item) {
  // A node is read once, so a folder created later shows up only when SetDirectory passes through
  // it.
  if (item->data(0, kFilledRole).toBool()) return;
  item->setData(0, kFilledRole, true);
  const QDir dir(PathOf(item));
  const QStringList names =
      dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase | QDir::LocaleAware);
  for (const QString& name : names) Child(item, name, true);
  // A folder that cannot be read also gives an empty list and loses its indicator here.
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem* TDirectoryListBox::Child(QTreeWidgetItem* parent, const QString& name, bool add) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == name) return parent->child(i);
  if (!add) return nullptr;
  const QString base = PathOf(parent);
  auto* item = new QTreeWidgetItem(QStringList(name));
  // The root's path already ends in a slash: "/" and "usr" give "/usr", then "/usr" and "lib" give
  // "/usr/lib".
  item->setData(0, kPathRole, base.endsWith('/') ? base + name : base + '/' + name);
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  // Kept in name order when a hidden folder joins on the way to the folder shown.
  int at = 0;
  while (at < parent->childCount() && QString::compare(parent->child(at)->text(0), name, Qt::CaseInsensitive) < 0) ++at;
  parent->insertChild(at, item);
  return item;
}

AnsiString TDirectoryListBox::Directory() const {
  return FromOsPath(PathOf(Tree()->currentItem()).toStdString());
}

bool TDirectoryListBox::SetDirectory(const AnsiString& path) {
  if (path.empty()) return false;
  // Cleaning resolves dots and drops a trailing slash, so "/a/b/../c/" becomes "/a/c" and its
  // parts match node names one to one.
  const QString os = QDir::cleanPath(QString::fromStdString(ToOsPath(path)));
  if (!QDir::isAbsolutePath(os) || !CanOpen(os)) return false;
  QTreeWidget* t = Tree();
  QTreeWidgetItem* item = t->topLevelItem(0);
  // The path "/" has no parts, so the root itself is selected.
  for (const QString& part : os.split('/', Qt::SkipEmptyParts)) {
    // Called directly because a node that is already expanded emits no signal; if it does expand,
    // the handler finds the flag set and returns.
    Fill(item);
    item->setExpanded(true);
    item = Child(item, part, true);
  }
  t->setCurrentItem(item);
  t->scrollToItem(item);
  return true;
}
