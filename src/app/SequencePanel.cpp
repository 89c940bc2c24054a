/*
 * Lists the sequence's models in a dock and turns clicks, keys and drops on the list into the
 * panel's Jump, Remove and Move callbacks; the rows themselves are never edited here. SequenceList
 * works out where a dropped row lands and hands that move to its own Move, which the panel routes
 * through move_row, so every move is gated by editable_. Refresh rebuilds the rows from
 * agim::Sequence_Rows, but only while the dock is visible and only when the rows or the pending
 * files differ from what is listed. It keeps the selection and the current row by position. Files
 * still loading follow the models as rows that cannot be selected, dragged or jumped to.
 */
#include "app/SequencePanel.h"

#include <QAction>
#include <QDockWidget>
#include <QDropEvent>
#include <QHeaderView>
#include <QMainWindow>
#include <QShortcut>
#include <algorithm>

namespace Tessavine {
namespace {

// The column order of the list; kColumns is the count, used by setColumnCount and by every loop
// over the columns.
enum Column { kNumber, kName, kPatches, kLevels, kState, kColumns };

// Equal only when both lists have the same length and each pair matches on path, patches, levels,
// state, showing and target.
bool same_rows(const std::vector<agim::SequenceRow>& a, const std::vector<agim::SequenceRow>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.path == y.path && x.patches == y.patches && x.levels == y.levels && x.state == y.state &&
           x.showing == y.showing && x.target == y.target;
  });
}

}  // namespace

// Extended selection allows several rows to be removed at once. InternalMove with overwrite off
// makes a drop land between rows, not onto one; dropEvent then takes the move over.
SequenceList::SequenceList(QWidget* parent) : QTreeWidget(parent) {
  setObjectName("Sequence_List");
  setColumnCount(kColumns);
  setHeaderLabels({"#", "Model", "Patches", "Levels", "State"});
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAlternatingRowColors(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragDropMode(QAbstractItemView::InternalMove);
  setDragDropOverwriteMode(false);
  setDefaultDropAction(Qt::MoveAction);
  header()->setStretchLastSection(true);
  header()->setSectionResizeMode(kNumber, QHeaderView::ResizeToContents);
  header()->setSectionResizeMode(kName, QHeaderView::ResizeToContents);
  header()->setSectionResizeMode(kPatches, QHeaderView::ResizeToContents);
  header()->setSectionResizeMode(kLevels, QHeaderView::ResizeToContents);
}

// `from` must be a model row. A pending row, or a position outside the list, gives -1.
int SequenceList::Drop_Position(int from, QPoint pos) const {
  const int rows = topLevelItemCount();
  if (from < 0 || from >= rows) return -1;
  const QModelIndex at = indexAt(pos);
  int before = rows;  // below the last row: to the end
  if (at.isValid()) {
    const QRect rect = visualRect(at);
    // A drop on the lower half of a row goes after it, and a drop on its upper half goes before
    // it.
    before = at.row() + (pos.y() >= rect.center().y() ? 1 : 0);
  }
  // Only models move, and only among models: files still loading stay below them.
  int models = 0;
  while (models < rows && (topLevelItem(models)->flags() & Qt::ItemIsDragEnabled)) ++models;
  // A drag starting from a pending row is no move. A drop below the models is clamped to just
  // after the last model.
  if (from >= models) return -1;
  before = std::min(before, models);
  // Taking out the row at `from` shifts the later positions down by one. Example: with five
  // models, row 1 dropped on the lower half of row 3 gives before 4, so to is 3. Dropped on the
  // upper half of row 2, it gives before 2 and to 1, which equals from, so the result is -1.
  const int to = before > from ? before - 1 : before;
  return to == from ? -1 : to;
}

void SequenceList::startDrag(Qt::DropActions actions) {
  // One row at a time: the one the drag started on.
  if (currentItem() != nullptr) {
    // With several rows selected, a drag narrows the selection to the current row, which is the
    // single `from` that dropEvent reads from currentIndex.
    const QList<QTreeWidgetItem*> chosen = selectedItems();
    if (chosen.size() > 1) {
      clearSelection();
      currentItem()->setSelected(true);
    }
  }
  QTreeWidget::startDrag(actions);
}

void SequenceList::dropEvent(QDropEvent* event) {
  // The rows are never moved here: the sequence moves its model and the panel lists it again.
  const int from = currentIndex().isValid() ? currentIndex().row() : -1;
  const int to = Drop_Position(from, event->position().toPoint());
  // Setting the ignore action and accepting the event keeps Qt from moving or deleting the dragged
  // row itself. The list changes only when the panel lists the sequence again.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  // No call is made when Move is unset or when the drop is not a move.
  if (to >= 0 && Move) Move(from, to);
}

SequencePanel::SequencePanel(QMainWindow* window, const MorphSequencer& sequencer)
    : QObject(window), sequencer_(sequencer) {
  Sequence_Dock = new QDockWidget("Sequence", window);
  Sequence_Dock->setObjectName("Sequence_Panel");
  Sequence_List = new SequenceList(Sequence_Dock);
  Sequence_Dock->setWidget(Sequence_List);
  window->addDockWidget(Qt::RightDockWidgetArea, Sequence_Dock);
  // The dock starts hidden, so Refresh keeps no rows until the dock is first shown.
  Sequence_Dock->hide();
  QAction* toggle = Sequence_Dock->toggleViewAction();
  toggle->setObjectName("Sequence_Action");
  toggle->setText("Sequence panel");
  toggle->setShortcut(QKeySequence(Qt::Key_F9));
  toggle->setToolTip("Show or hide the list of the sequence's models (F9)");
  // The toggle action is added to the window, so F9 reaches it even while the dock is hidden.
  window->addAction(toggle);
  Sequence_List->setToolTip(
      "The models of the sequence in their order. Click: show it. Delete: remove it. "
      "Drag or Alt+Up / Alt+Down: move it.");

  connect(Sequence_List, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    const int row = Sequence_List->indexOfTopLevelItem(item);
    // Clicks on pending rows fall at or past rows_.size(), so they do not jump.
    if (row >= 0 && row < static_cast<int>(rows_.size()) && Jump) Jump(row);
  });
  Sequence_List->Move = [this](int from, int to) { move_row(from, to); };
  const auto shortcut = [this](QKeySequence key, std::function<void()> run) {
    auto* s = new QShortcut(key, Sequence_List);
    // WidgetShortcut context makes Delete, Backspace and Alt+arrows act only while the list has
    // focus.
    s->setContext(Qt::WidgetShortcut);
    connect(s, &QShortcut::activated, this, std::move(run));
  };
  shortcut(QKeySequence(Qt::Key_Delete), [this] { remove_selected(); });
  shortcut(QKeySequence(Qt::Key_Backspace), [this] { remove_selected(); });
  shortcut(QKeySequence(Qt::ALT | Qt::Key_Up), [this] { move_selected(-1); });
  shortcut(QKeySequence(Qt::ALT | Qt::Key_Down), [this] { move_selected(1); });
  connect(Sequence_Dock, &QDockWidget::visibilityChanged, this, [this, window](bool shown) {
    if (!shown) return;
    // Lists the sequence with the last pending files, because a hidden panel holds no rows.
    Refresh(pending_);
    // Opened the first time, wide enough for its columns.
    if (!sized_ && !Sequence_Dock->isFloating()) {
      sized_ = true;
      // Wide enough for every column as listed, at most half the window.
      int wanted = 2 * Sequence_List->frameWidth() + 24;
      for (int c = 0; c < kColumns; ++c) {
        Sequence_List->resizeColumnToContents(c);
        wanted += Sequence_List->header()->sectionSize(c);
      }
      window->resizeDocks({Sequence_Dock}, {std::clamp(wanted, 240, std::max(240, window->width() / 2))},
                          Qt::Horizontal);
    }
  });
}

std::vector<int> SequencePanel::Selected() const {
  std::vector<int> positions;
  for (QTreeWidgetItem* item : Sequence_List->selectedItems()) {
    const int row = Sequence_List->indexOfTopLevelItem(item);
    // Only model rows count; pending rows lie past rows_.size().
    if (row >= 0 && row < static_cast<int>(rows_.size())) positions.push_back(row);
  }
  // Sorted into row order, which is the sequence's order.
  std::sort(positions.begin(), positions.end());
  return positions;
}

void SequencePanel::remove_selected() {
  const std::vector<int> positions = Selected();
  // Nothing is removed while editing is off, when nothing is selected, or when there is no Remove
  // handler.
  if (!editable_ || positions.empty() || !Remove) return;
  Remove(positions);
}

void SequencePanel::move_selected(int by) {
  const std::vector<int> positions = Selected();
  // Alt+Up and Alt+Down move only a single selected model, and never past either end of the
  // models.
  if (positions.size() != 1) return;
  const int to = positions.front() + by;
  if (to < 0 || to >= static_cast<int>(rows_.size())) return;
  move_row(positions.front(), to);
}

void SequencePanel::move_row(int from, int to) {
  if (!editable_ || !Move) return;
  Move(from, to);
  // The moved model stays selected, for the next press or drag.
  if (QTreeWidgetItem* item = Sequence_List->topLevelItem(to)) {
    Sequence_List->clearSelection();
    Sequence_List->setCurrentItem(item);
    item->setSelected(true);
  }
}

void SequencePanel::Set_Editable(bool editable) {
  editable_ = editable;
  // With dragging off, rows cannot be dragged. Delete and the Alt+arrows are gated separately by
  // editable_.
  Sequence_List->setDragEnabled(editable);
}

void SequencePanel::Refresh(const QStringList& pending) {
  // Pending files are stored even while the panel is hidden, so showing it can list them.
  pending_ = pending;
  if (!Sequence_Dock->isVisible()) {
    // Clearing rows_ means the next visible Refresh finds a difference and rebuilds, unless the
    // sequence is empty.
    rows_.clear();  // listed afresh when shown
    if (Sequence_List->topLevelItemCount() > 0) Sequence_List->clear();
    return;
  }
  std::vector<agim::SequenceRow> rows = agim::Sequence_Rows(sequencer_);
  const int listed = static_cast<int>(rows.size()) + static_cast<int>(pending.size());
  // Skips the rebuild when the model rows match rows_, the list has the expected number of rows,
  // and each pending row's tooltip (its full path) matches.
  if (same_rows(rows, rows_) && Sequence_List->topLevelItemCount() == listed) {
    // Only the pending rows may differ.
    bool same = true;
    for (int k = 0; k < pending.size() && same; ++k)
      same = Sequence_List->topLevelItem(static_cast<int>(rows.size()) + k)->toolTip(kName) == pending[k];
    if (same) return;
  }
  rows_ = std::move(rows);

  // Keep the selection on the same positions and the list where it was scrolled.
  const std::vector<int> selected = Selected();
  const int current = Sequence_List->currentIndex().isValid() ? Sequence_List->currentIndex().row() : -1;
  // Blocks the list's signals during the rebuild, so clearing and refilling emit no item or
  // selection signals to connected handlers.
  const QSignalBlocker block(Sequence_List);
  Sequence_List->clear();
  const Qt::ItemFlags model_flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  for (std::size_t k = 0; k < rows_.size(); ++k) {
    const agim::SequenceRow& r = rows_[k];
    auto* item = new QTreeWidgetItem(Sequence_List);
    item->setFlags(model_flags);
    item->setText(kNumber, QString::number(k + 1));
    // The model being shown gets a triangle mark and its target gets an arrow. When a row is both,
    // showing wins.
    item->setText(kName, QString::fromStdString(r.name) + (r.showing  ? QString::fromUtf8("  \u25b6")
                                                           : r.target ? QString::fromUtf8("  \u2192")
                                                                      : ""));
    item->setText(kPatches, QString::fromStdString(r.patches));
    item->setText(kLevels, QString::fromStdString(r.levels));
    item->setText(kState, QString::fromStdString(r.state));
    item->setToolTip(kName, QString::fromStdString(r.path));
    item->setToolTip(kState, QString::fromStdString(r.state));
    item->setTextAlignment(kNumber, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(kPatches, Qt::AlignRight | Qt::AlignVCenter);
    if (r.showing) {
      QFont bold = item->font(kName);
      bold.setBold(true);
      for (int c = 0; c < kColumns; ++c) item->setFont(c, bold);
    }
    // A rejected model's state is drawn in red.
    if (r.rejected) item->setForeground(kState, QBrush(QColor(170, 30, 30)));
  }
  for (const QString& file : pending) {
    auto* item = new QTreeWidgetItem(Sequence_List);
    item->setFlags(Qt::ItemIsEnabled);  // not a model yet: no click, no drag
    // Only the file name is shown. The full path goes to the tooltip, which the change check above
    // compares.
    item->setText(kName, file.section('/', -1));
    item->setToolTip(kName, file);
    item->setText(kState, "loading");
    item->setForeground(kName, QBrush(QColor(120, 120, 120)));
    item->setForeground(kState, QBrush(QColor(120, 120, 120)));
  }
  for (int row : selected)
    if (QTreeWidgetItem* item = Sequence_List->topLevelItem(row)) item->setSelected(true);
  // NoUpdate moves the current index without changing the restored selection.
  if (current >= 0 && current < Sequence_List->topLevelItemCount())
    Sequence_List->selectionModel()->setCurrentIndex(Sequence_List->model()->index(current, 0),
                                                     QItemSelectionModel::NoUpdate);
}

}  // namespace Tessavine
