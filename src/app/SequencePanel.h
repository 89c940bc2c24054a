// SequencePanel: the "Sequence" panel, a dockable list of the models of the sequence in their
// order, with each one's name, patches, levels and state (ready, resampled, cut to, rejected
// with the reason, and the files still loading). The model the stage starts from is in bold,
// its target marked. A click jumps to a model; Delete removes the selected models; dragging a
// row (or Alt+Up / Alt+Down) moves it. Editing waits while files load or an export runs.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "morph/SequenceRows.h"

class QDockWidget;
class QMainWindow;

namespace Tessavine {

// The panel's list: rows move by drag and drop within it, but the move is handed to the panel
// (which moves the model in the sequence and lists it again) instead of moving the row itself.
class SequenceList : public QTreeWidget {
  Q_OBJECT

 public:
  explicit SequenceList(QWidget* parent = nullptr);
  // The row a drop at `pos` (viewport pixels) of the row `from` puts it at, as a position of
  // the sequence after the move; -1 when the drop is not a move.
  int Drop_Position(int from, QPoint pos) const;

  std::function<void(int from, int to)> Move;

 protected:
  void dropEvent(QDropEvent* event) override;
  void startDrag(Qt::DropActions actions) override;
};

class SequencePanel : public QObject {
  Q_OBJECT

 public:
  // Builds the panel (hidden) in `window`'s right dock area.
  SequencePanel(QMainWindow* window, const MorphSequencer& sequencer);

  QDockWidget* Dock() const { return Sequence_Dock; }
  SequenceList* List() const { return Sequence_List; }

  // Lists the sequence again (when the panel is shown), then `pending`: files of the opening
  // under way and the queued ones, not yet in the sequence.
  void Refresh(const QStringList& pending);
  // Whether rows can be removed and moved now (not while files load or an export runs).
  void Set_Editable(bool editable);
  bool Editable() const { return editable_; }
  // Positions of the selected models, in the sequence's order.
  std::vector<int> Selected() const;

  std::function<void(int position)> Jump;                  // a row was clicked
  std::function<void(std::vector<int> positions)> Remove;  // Delete on the selected rows
  std::function<void(int from, int to)> Move;              // a row dragged, or Alt+Up/Down

 private:
  void remove_selected();
  void move_selected(int by);
  void move_row(int from, int to);  // moves the model and keeps it selected

  const MorphSequencer& sequencer_;
  QDockWidget* Sequence_Dock = nullptr;
  SequenceList* Sequence_List = nullptr;
  std::vector<agim::SequenceRow> rows_;  // what the list shows, to list again only on a change
  QStringList pending_;
  bool editable_ = true;
  bool sized_ = false;  // given its first width
};

}  // namespace Tessavine
