// StatusLine: the window's status bar. Messages at its left stay until the next one; the load
// progress with its cancel button shows while files load; the stage indicator at its right
// always says what is showing.
#pragma once

#include <QObject>
#include <QString>

class QLabel;
class QMainWindow;
class QProgressBar;
class QToolButton;

namespace Tessavine {

class StatusLine : public QObject {
  Q_OBJECT

 public:
  // Builds the status bar's widgets into `window`'s status bar.
  explicit StatusLine(QMainWindow* window);

  void Show_Message(const QString& text);  // replaces the message
  QString Message() const;
  void Set_Indicator(const QString& text);  // the stage indicator's text
  QString Indicator() const;

  // The load progress: `done` of `total` files; hidden again by Hide_Progress.
  void Show_Progress(int done, int total);
  void Hide_Progress();

 signals:
  void Cancel_Clicked();  // the load's cancel button was clicked

 private:
  QLabel* Status_Message_Label = nullptr;
  QProgressBar* Load_Progress = nullptr;
  QToolButton* Load_Cancel_BT = nullptr;
  QLabel* Stage_Indicator = nullptr;
};

}  // namespace Tessavine
