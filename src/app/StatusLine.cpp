/*
 * Builds the window's status bar from permanent fields and a hidden Messages dock, then updates
 * them as the window calls in. Show_Message sets the cut-to-fit message and logs it, with each
 * detail, as timestamped entries, keeping at most kMaxMessages. A stacked state field shows either
 * the play word or a progress bar; Show_Progress and Hide_Progress switch between the two, and
 * State reads whichever is current. Set_Indicator spreads one set of indicator fields over the
 * model, step, rate, drawn and error labels.
 */
#include "app/StatusLine.h"

#include <QDockWidget>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTime>
#include <QToolButton>

#include "app/ElidedLabel.h"

namespace Tessavine {
namespace {

// A label of fixed width that holds `sample`, its text centred.
QLabel* fixed_label(const char* name, const QString& sample, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  // The sample's text width plus 10 pixels of margin, fixed, so the field keeps this width
  // whatever it later shows.
  label->setFixedWidth(label->fontMetrics().horizontalAdvance(sample) + 10);
  return label;
}

constexpr int kMaxMessages = 500;  // entries the panel keeps, the oldest going first

}  // namespace

StatusLine::StatusLine(QMainWindow* window) : QObject(window) {
  // All are permanent widgets, so the menus' hover tips never hide them.
  QStatusBar* bar = window->statusBar();
  bar->setObjectName("statusLine");
  // A long message is cut at its end. A click on it opens the Messages dock.
  Status_Message_Label = new ElidedLabel(Qt::ElideRight, bar);
  Status_Message_Label->setObjectName("Status_Message_Label");
  Status_Message_Label->setMinimumWidth(60);
  Status_Message_Label->setCursor(Qt::PointingHandCursor);
  Load_Cancel_BT = new QToolButton(bar);
  Load_Cancel_BT->setObjectName("Load_Cancel_BT");
  Load_Cancel_BT->setText("Cancel");
  Load_Cancel_BT->setFocusPolicy(Qt::NoFocus);
  // The cancel button shows only while a progress asks for it.
  Load_Cancel_BT->hide();

  State_Field = new QStackedWidget(bar);
  State_Field->setObjectName("State_Field");
  // Play_State is sized to fit its widest sample. The stacked field takes that same fixed width,
  // so switching to the progress bar leaves the other fields in place.
  Play_State = fixed_label("Play_State", "Exporting 100%", State_Field);
  Play_State->setText("Stopped");
  Load_Progress = new QProgressBar(State_Field);
  Load_Progress->setObjectName("Load_Progress");
  Load_Progress->setTextVisible(true);
  Load_Progress->setToolTip("How far the files of the opening, or the export, are");
  State_Field->addWidget(Play_State);
  State_Field->addWidget(Load_Progress);
  State_Field->setFixedWidth(Play_State->width());
  Load_Progress->hide();
  Turntable_State = fixed_label("Turntable_State", "Turntable off", bar);
  Turntable_State->setText("Turntable off");
  Frame_Rate = fixed_label("Frame_Rate", "999.9 fps", bar);
  // An en dash shows until there is a rate.
  Frame_Rate->setText(QString::fromUtf8("\u2013 fps"));
  Stage_Indicator = new ElidedLabel(Qt::ElideMiddle, bar);
  Stage_Indicator->setObjectName("Stage_Indicator");
  Stage_Indicator->setMinimumWidth(80);
  // Stage_Step has no text until the first Set_Indicator.
  Stage_Step = fixed_label("Stage_Step", "step 16 of 17", bar);
  Drawn_Counts = new ElidedLabel(Qt::ElideRight, bar);
  Drawn_Counts->setObjectName("Drawn_Counts");
  Drawn_Counts->setMinimumWidth(60);
  Pixel_Error = fixed_label("Pixel_Error", "error 99.99 px", bar);

  // The fields of varying text share the room by fixed stretches, never by their texts, so
  // nothing moves while the window keeps its width.
  bar->addPermanentWidget(Status_Message_Label, 3);
  bar->addPermanentWidget(Load_Cancel_BT);
  // The fixed-width fields get no stretch. The stretches 3, 4 and 3 split the rest of the bar
  // between the message, the stage indicator and the drawn counts.
  for (QWidget* field : {static_cast<QWidget*>(State_Field), static_cast<QWidget*>(Turntable_State),
                         static_cast<QWidget*>(Frame_Rate)})
    bar->addPermanentWidget(field);
  bar->addPermanentWidget(Stage_Indicator, 4);
  bar->addPermanentWidget(Stage_Step);
  bar->addPermanentWidget(Drawn_Counts, 3);
  bar->addPermanentWidget(Pixel_Error);
  connect(Load_Cancel_BT, &QToolButton::clicked, this, &StatusLine::Cancel_Clicked);
  connect(Stage_Indicator, &ElidedLabel::Clicked, this, &StatusLine::Model_Clicked);
  Stage_Indicator->setCursor(Qt::PointingHandCursor);

  // Every message and every rejected file, newest last; hidden until the message is clicked.
  Messages_Dock = new QDockWidget("Messages", window);
  Messages_Dock->setObjectName("Messages_Panel");
  Messages_List = new QListWidget(Messages_Dock);
  Messages_List->setObjectName("Messages_List");
  Messages_List->setWordWrap(true);
  Messages_List->setAlternatingRowColors(true);
  Messages_Dock->setWidget(Messages_List);
  window->addDockWidget(Qt::BottomDockWidgetArea, Messages_Dock);
  Messages_Dock->hide();
  Messages_Dock->toggleViewAction()->setObjectName("Messages_Action");
  Messages_Dock->toggleViewAction()->setToolTip("Show or hide every message of the session");
  // A click on the message shows and raises the dock, then scrolls to the newest entry.
  connect(Status_Message_Label, &ElidedLabel::Clicked, this, [this] {
    Messages_Dock->show();
    Messages_Dock->raise();
    Messages_List->scrollToBottom();
  });

  Status_Message_Label->setToolTip("The last message; click for every message of the session");
  Load_Cancel_BT->setToolTip("Stop loading: the sequence stays as it was before this opening");
  State_Field->setToolTip("Playing, paused or stopped; while files load or an export runs, how far it is");
  Turntable_State->setToolTip("Whether the turntable turns (Rotate, R)");
  Frame_Rate->setToolTip("Frames drawn per second while the picture moves (\u2013 while it is still)");
  Stage_Step->setToolTip("Morph steps done in this stage, 17 a stage");
  Drawn_Counts->setToolTip("Patches and triangles the last frame drew");
  Pixel_Error->setToolTip("Adaptive drawing: the largest error of a patch on screen, in pixels");
}

void StatusLine::add_entry(const QString& text) {
  // Empty texts are not logged. Each entry starts with the local time as HH:mm:ss, and the text
  // alone goes to its tooltip.
  if (text.isEmpty()) return;
  auto* item = new QListWidgetItem(QTime::currentTime().toString("HH:mm:ss") + "  " + text);
  item->setToolTip(text);
  Messages_List->addItem(item);
  while (Messages_List->count() > kMaxMessages) delete Messages_List->takeItem(0);
  Messages_List->scrollToBottom();
}

void StatusLine::Show_Message(const QString& text, const QStringList& details) {
  // Example: text "A" with details "b" and "c" shows "A  |  b  |  c" on the bar. The panel gets
  // three entries, with the details indented by two spaces.
  message_ = details.isEmpty() ? text : (QStringList{text} + details).join("  |  ");
  Status_Message_Label->Set_Text(message_);
  Status_Message_Label->setToolTip(message_ + "\n(click for every message of the session)");
  add_entry(text);
  for (const QString& d : details) add_entry("  " + d);
}

QString StatusLine::Message() const { return message_; }

void StatusLine::Set_Indicator(const agim::IndicatorFields& f, const QString& text) {
  indicator_ = text;
  QString model = QString::fromStdString(f.model);
  // Rejected files keep their places in the sequence: their count goes with the model count.
  if (!f.rejected.empty()) {
    // The rejected count is put before the first colon of the model text, or appended when there
    // is no colon. Example: model "x: y" with rejected "r" becomes "x (r): y".
    const int colon = model.indexOf(':');
    const QString rejected = " (" + QString::fromStdString(f.rejected) + ")";
    model = colon >= 0 ? model.left(colon) + rejected + model.mid(colon) : model + rejected;
  }
  Stage_Indicator->Set_Text(model);
  Stage_Indicator->setToolTip(text + "\n(click for the list of the sequence's models)");
  // The state field says when the sequence stopped at its end.
  Stage_Step->setText(QString::fromStdString(f.step).remove(" (end)"));
  // An empty rate shows the en dash again.
  Frame_Rate->setText(f.rate.empty() ? QString::fromUtf8("\u2013 fps") : QString::fromStdString(f.rate));
  Drawn_Counts->Set_Text(QString::fromStdString(f.drawn));
  Pixel_Error->setText(QString::fromStdString(f.error));
}

void StatusLine::Set_State(const QString& state) { Play_State->setText(state); }

QString StatusLine::State() const {
  // While the progress shows, this returns the bar's formatted text, such as "Loading 42%",
  // instead of the word.
  return State_Field->currentWidget() == Load_Progress ? Load_Progress->text() : Play_State->text();
}

void StatusLine::Set_Turntable(bool turning) {
  Turntable_State->setText(turning ? "Turntable on" : "Turntable off");
}

void StatusLine::Show_Progress(const QString& label, long long done, long long total, bool cancel) {
  // The bar counts in thousandths, whatever the unit (bytes, frames).
  const int value = total > 0 ? static_cast<int>(std::clamp(done * 1000 / total, 0LL, 1000LL)) : 0;
  Load_Progress->setRange(0, 1000);
  Load_Progress->setValue(value);
  // value / 10 is integer division, so the label shows whole percents: 999 thousandths show as
  // 99%.
  Load_Progress->setFormat(QString("%1 %2%").arg(label).arg(value / 10));
  State_Field->setCurrentWidget(Load_Progress);
  Load_Progress->show();
  Load_Cancel_BT->setVisible(cancel);
}

// Returns to the play word, which Set_State may have changed during the progress, and hides the
// cancel button.
void StatusLine::Hide_Progress() {
  State_Field->setCurrentWidget(Play_State);
  Load_Progress->hide();
  Load_Cancel_BT->hide();
}

}  // namespace Tessavine
