#include "app/StatusLine.h"

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

namespace Tessavine {

StatusLine::StatusLine(QMainWindow* window) : QObject(window) {
  // All are permanent widgets, so the menus' hover tips never hide them.
  QStatusBar* bar = window->statusBar();
  bar->setObjectName("statusLine");
  Status_Message_Label = new QLabel(bar);
  Status_Message_Label->setObjectName("Status_Message_Label");
  Status_Message_Label->setTextFormat(Qt::PlainText);
  Status_Message_Label->setMinimumWidth(50);
  Status_Message_Label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Load_Progress = new QProgressBar(bar);
  Load_Progress->setObjectName("Load_Progress");
  Load_Progress->setMaximumWidth(180);
  Load_Progress->setFormat("Loading %v of %m");
  Load_Progress->hide();
  Load_Cancel_BT = new QToolButton(bar);
  Load_Cancel_BT->setObjectName("Load_Cancel_BT");
  Load_Cancel_BT->setText("Cancel");
  Load_Cancel_BT->setFocusPolicy(Qt::NoFocus);
  Load_Cancel_BT->hide();
  Stage_Indicator = new QLabel(bar);
  Stage_Indicator->setObjectName("Stage_Indicator");
  Stage_Indicator->setTextFormat(Qt::PlainText);
  bar->addPermanentWidget(Status_Message_Label, 1);
  bar->addPermanentWidget(Load_Progress);
  bar->addPermanentWidget(Load_Cancel_BT);
  bar->addPermanentWidget(Stage_Indicator);
  connect(Load_Cancel_BT, &QToolButton::clicked, this, &StatusLine::Cancel_Clicked);

  Load_Progress->setToolTip("Files of the opening read and prepared so far");
  Load_Cancel_BT->setToolTip("Stop loading: the sequence stays as it was before this opening");
  Stage_Indicator->setToolTip(
      "Model shown of the models loaded, its target, step of the stage, frame rate, "
      "patches and triangles drawn, files rejected");
}

void StatusLine::Show_Message(const QString& text) {
  Status_Message_Label->setText(text);
  // A long message is cut by the indicator beside it; the whole of it shows on hover.
  Status_Message_Label->setToolTip(text);
}

QString StatusLine::Message() const { return Status_Message_Label->text(); }

void StatusLine::Set_Indicator(const QString& text) { Stage_Indicator->setText(text); }

QString StatusLine::Indicator() const { return Stage_Indicator->text(); }

void StatusLine::Show_Progress(int done, int total) {
  Load_Progress->setRange(0, total);
  Load_Progress->setValue(done);
  Load_Progress->show();
  Load_Cancel_BT->show();
}

void StatusLine::Hide_Progress() {
  Load_Progress->hide();
  Load_Cancel_BT->hide();
}

}  // namespace Tessavine
