// StatusLine: the window's status bar, readable at a glance. Fields of fixed width that never
// move whatever they say, left to right: the last message (cut to fit; a click opens the
// "Messages" panel, which keeps every message and every rejected file with its reason), the
// cancel button while files load, the player's state ("Playing", "Paused", "Stopped", or a
// progress bar "Loading k%" / "Exporting k%"), the turntable, the frame rate, the model shown
// and its target (with the count of rejected files), the step of the stage, what the last frame
// drew, and with adaptive drawing the largest error on screen.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include "morph/StageIndicator.h"

class QDockWidget;
class QLabel;
class QListWidget;
class QMainWindow;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace Tessavine {

class ElidedLabel;

class StatusLine : public QObject {
  Q_OBJECT

 public:
  // Builds the status bar's fields into `window`'s status bar, and the "Messages" panel (hidden)
  // in its bottom dock area.
  explicit StatusLine(QMainWindow* window);

  // Replaces the message; it and each of `details` (rejected files with their reasons, notices)
  // go to the "Messages" panel as entries of their own. The status bar shows the message with
  // the details after it, cut to fit.
  void Show_Message(const QString& text, const QStringList& details = {});
  QString Message() const;  // the whole message, details included

  // The facts of the stage indicator, one field each; `text` is the whole line (tooltip).
  void Set_Indicator(const agim::IndicatorFields& fields, const QString& text);
  QString Indicator() const { return indicator_; }

  // The player's state in one word ("Playing", "Paused", "Stopped").
  void Set_State(const QString& state);
  QString State() const;  // what the state field says now, progress included
  void Set_Turntable(bool turning);
  // A progress in the state field instead of the word, with the cancel button (`cancel`) beside
  // it: `label` "Loading" or "Exporting", `done` of `total`.
  void Show_Progress(const QString& label, long long done, long long total, bool cancel);
  void Hide_Progress();

  QDockWidget* Messages_Panel() const { return Messages_Dock; }

 signals:
  void Cancel_Clicked();  // the load's cancel button was clicked
  void Model_Clicked();   // the model field was clicked (the sequence panel opens)

 private:
  void add_entry(const QString& text);

  ElidedLabel* Status_Message_Label = nullptr;
  QToolButton* Load_Cancel_BT = nullptr;
  QStackedWidget* State_Field = nullptr;  // the word, or the progress bar
  QLabel* Play_State = nullptr;
  QProgressBar* Load_Progress = nullptr;
  QLabel* Turntable_State = nullptr;
  QLabel* Frame_Rate = nullptr;
  ElidedLabel* Stage_Indicator = nullptr;  // the model shown and its target
  QLabel* Stage_Step = nullptr;
  ElidedLabel* Drawn_Counts = nullptr;  // patches and triangles
  QLabel* Pixel_Error = nullptr;        // adaptive: the largest error on screen
  QDockWidget* Messages_Dock = nullptr;
  QListWidget* Messages_List = nullptr;
  QString message_;
  QString indicator_;
};

}  // namespace Tessavine
