// Form1's layout: InitializeComponent builds the window once, from the constructor. The ribbon
// stand-in with its two tabs and the file menu, the viewer, the timeline and the status line,
// the timers and dialogs; then the events, the keys and the tooltips.
#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "app/ButtonPictures.h"
#include "app/DetailControl.h"
#include "app/DisplayControl.h"
#include "app/ExportControl.h"
#include "app/Form1.h"
#include "app/LoadControl.h"
#include "app/PlaybackControl.h"
#include "app/RibbonParts.h"
#include "app/SequencePanel.h"
#include "app/StatusLine.h"
#include "app/UlBrelixControl.h"
#include "app/ViewControl.h"
#include "model/SystemConstants.h"

namespace Tessavine {
namespace {

// The toolkit's file dialogs keep their history and last folder in the user's settings file
// and read them back in the next session. The viewer keeps no configuration: their settings
// go to a folder of this process only, removed when it ends, so a dialog remembers its folder
// for the session and nothing reaches the disk beyond it.
void keep_dialog_settings_in_session() {
  // Static, so one folder serves the whole process and its destructor removes it at exit. A second
  // window calling this finds `redirected` already set and changes nothing. If the folder could
  // not be made, `redirected` stays false, and every later call also returns early, so the
  // settings keep their default place.
  static QTemporaryDir dir;
  static bool redirected = false;
  if (redirected || !dir.isValid()) return;
  redirected = true;
  // Both the native and the INI format are redirected for user scope only. Settings objects
  // created after this point read and write inside the session folder.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

}  // namespace

// Called once from the constructor. The order below matters because most parts receive pointers or
// references to objects that must already exist.
void Form1::InitializeComponent() {
  setObjectName("Form1");
  setWindowTitle("Form1");

  // The two timers come first because PlaybackControl takes Morph_timer and ExportControl takes
  // Rotate_timer when they are constructed.
  Morph_timer = new QTimer(this);
  Morph_timer->setObjectName("Morph_timer");
  Morph_timer->setInterval(agim::kMorphIntervalMs);
  Rotate_timer = new QTimer(this);
  Rotate_timer->setObjectName("Rotate_timer");
  Rotate_timer->setInterval(agim::kRotateIntervalMs);

  auto* central = new QWidget(this);
  central->setObjectName("dockSite9");
  auto* central_layout = new QVBoxLayout(central);
  central_layout->setContentsMargins(4, 1, 4, 4);
  central_layout->setSpacing(2);

  Build_Viewer(central);  // first: the parts below draw into it
  // The status line must exist before LoadControl and ExportControl, which keep a reference to it.
  status_ = new StatusLine(this);
  playback_ = new PlaybackControl(sequencer, Morph_timer, this);
  loading_ = new LoadControl(sequencer, ulbrelixControl1, *status_, this);
  exports_ = new ExportControl(sequencer, ulbrelixControl1, r_time, Rotate_timer, *status_, this);
  display_ = new DisplayControl(this);
  detail_ = new DetailControl(sequencer, ulbrelixControl1, r_time, this);
  // ViewControl gets a callback rather than a sphere, so each framing reads the bounding sphere of
  // whatever model is shown at that moment.
  views_ = new ViewControl(this, ulbrelixControl1, r_time, [this] { return Shown_Sphere(); });
  sequence_ = new SequencePanel(this, sequencer);

  // The ribbon is built after the parts because Build_Render_Group calls views_, display_ and
  // detail_ to build their controls. Before this point those pointers are still null.
  Build_Ribbon(central);
  // The file button sits in the corner of ribbonControl1, so the menu can only be built once the
  // ribbon exists.
  Build_File_Menu();
  central_layout->addWidget(ribbonControl1);
  // Stretch 1 gives all spare height to the viewer. The ribbon has a fixed vertical policy and the
  // timeline takes its hint.
  central_layout->addWidget(panelDockContainer1, 1);
  // The timeline is the layout's third item, index 2. min_height reads it through itemAt(2), so
  // adding a widget before it would measure the wrong item.
  central_layout->addWidget(playback_->Build_Timeline(central));
  setCentralWidget(central);
  // Build_Components creates Indicator_timer and the dialogs, and Wire_Events connects
  // Indicator_timer, so this call must come first.
  Build_Components();
  Wire_Events();
  Wire_Keys();
  Describe_Controls();
  // Never so small that a control is cut: the render group whole, and a view of at least
  // 240 pixels above the timeline and the status line.
  const int min_width = std::max({ribbonBar2->sizeHint().width(), ribbonBar1->sizeHint().width(),
                                  statusBar()->minimumSizeHint().width()}) +
                        40;
  // Worked example with hypothetical sizes: a ribbon hint of 120, a timeline of 30 and a status
  // bar of 22 give 120 + 240 + 30 + 22 + 28 = 440 pixels.
  const int min_height = ribbonControl1->sizeHint().height() + 240 +
                         central_layout->itemAt(2)->sizeHint().height() + statusBar()->sizeHint().height() +
                         28;
  setMinimumSize(min_width, min_height);
  // Qt clamps resize to the minimum size set just above. A large minimum therefore wins over this
  // starting size.
  resize(1013, 834);
}

QGroupBox* Form1::Build_Play_Group() {
  // Morph Control Panel: play and pause, pictures shown at 50 x 50.
  ribbonBar1 = new QGroupBox("Morph Control Panel");
  ribbonBar1->setObjectName("ribbonBar1");
  auto* layout = new QHBoxLayout(ribbonBar1);
  play_buttonitem = Ribbon_Button("play_buttonitem", "New", ribbonBar1);
  play_buttonitem->setIcon(QIcon(QPixmap::fromImage(Play_Picture())));
  stop_buttonItem = Ribbon_Button("stop_buttonItem", "buttonItem3", ribbonBar1);
  stop_buttonItem->setIcon(QIcon(QPixmap::fromImage(Pause_Picture())));
  // Both buttons get the 50 x 50 icon size and become checkable in one pass, so they look and
  // behave alike.
  for (QToolButton* b : {play_buttonitem, stop_buttonItem}) {
    b->setIconSize(QSize(50, 50));
    b->setCheckable(true);  // pressed while the morph plays, or pauses
    layout->addWidget(b);
  }
  return ribbonBar1;
}

QGroupBox* Form1::Build_Render_Group() {
  // Render commands, then the display mode and the level commands beside them.
  ribbonBar2 = new QGroupBox("ribbonBar2");
  ribbonBar2->setObjectName("ribbonBar2");
  auto* layout = new QHBoxLayout(ribbonBar2);
  Wire_frame_CheckBT = new QCheckBox("Show_Wireframe", ribbonBar2);
  Wire_frame_CheckBT->setObjectName("Wire_frame_CheckBT");
  // Unchecked at start, so the first paint draws no patch outlines.
  Wire_frame_CheckBT->setChecked(false);
  layout->addWidget(Wire_frame_CheckBT);
  Read_ViewPortBT = Ribbon_Text_Button("Read_ViewPortBT", "Read_View", ribbonBar2);
  Save_ViewPortBT = Ribbon_Text_Button("Save_ViewPortBT", "Save_ViewPort", ribbonBar2);
  Rotate = Ribbon_Text_Button("Rotate", "Rotate", ribbonBar2);
  ViewAll_BT = Ribbon_Text_Button("ViewAll_BT", "View all", ribbonBar2);
  ResetView_BT = Ribbon_Text_Button("ResetView_BT", "Reset view", ribbonBar2);
  Rotate->setCheckable(true);  // pressed while the turntable turns
  // Camera files and framing in pairs, one above the other, as ribbons stack small commands.
  auto pair = [&](QWidget* upper, QWidget* lower) {
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(upper);
    column->addWidget(lower);
    layout->addLayout(column);
  };
  pair(Read_ViewPortBT, Save_ViewPortBT);
  layout->addWidget(Rotate);
  pair(ViewAll_BT, ResetView_BT);
  // These three Build calls are why InitializeComponent constructs views_, display_ and detail_
  // before the ribbon. DisplayControl hands back a layout, hence addLayout.
  layout->addWidget(views_->Build(ribbonBar2));
  layout->addLayout(display_->Build(ribbonBar2));
  layout->addWidget(detail_->Build(ribbonBar2));
  return ribbonBar2;
}

void Form1::Build_Ribbon(QWidget* central) {
  ribbonControl1 = new QTabWidget(central);
  ribbonControl1->setObjectName("ribbonControl1");
  // Ribbon_Tab stores the panel it makes through the pointer it is given, which is how
  // ribbonPanel1 and ribbonPanel2 get set.
  ribbonTabItem1 = Ribbon_Tab("ribbonTabItem1", "ribbonPanel1", &ribbonPanel1, Build_Play_Group());
  ribbonTabItem2 = Ribbon_Tab("ribbonTabItem2", "ribbonPanel2", &ribbonPanel2, Build_Render_Group());
  ribbonControl1->addTab(ribbonTabItem1, "PlayControl_Tab");
  ribbonControl1->addTab(ribbonTabItem2, "Render_Control");
  // The window opens on the render commands rather than on play and pause.
  ribbonControl1->setCurrentWidget(ribbonTabItem2);
  // A fixed vertical policy keeps the ribbon at its hinted height when the window grows, leaving
  // the extra height to the viewer.
  ribbonControl1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Form1::Build_File_Menu() {
  // The application button with the file menu, at the left of the tabs.
  office2007StartButton1 = new QToolButton(ribbonControl1);
  office2007StartButton1->setObjectName("office2007StartButton1");
  office2007StartButton1->setText("&File");
  // InstantPopup opens the menu on any click of the button, since the button has no action of its
  // own.
  office2007StartButton1->setPopupMode(QToolButton::InstantPopup);
  office2007StartButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  itemContainer1 = new QMenu(office2007StartButton1);
  itemContainer1->setObjectName("itemContainer1");
  QStyle* st = style();
  OpenAGIM_buttonItem = itemContainer1->addAction(st->standardIcon(QStyle::SP_DirOpenIcon), "&Open...");
  OpenAGIM_buttonItem->setObjectName("OpenAGIM_buttonItem");
  SaveImage_buttonItem =
      itemContainer1->addAction(st->standardIcon(QStyle::SP_DialogSaveButton), "Save image...");
  SaveImage_buttonItem->setObjectName("SaveImage_buttonItem");
  ExportMorph_buttonItem =
      itemContainer1->addAction(st->standardIcon(QStyle::SP_MediaPlay), "Export morph...");
  ExportMorph_buttonItem->setObjectName("ExportMorph_buttonItem");
  itemContainer1->addSeparator();
  buttonItem7 = itemContainer1->addAction(st->standardIcon(QStyle::SP_DirClosedIcon), "&Close");
  buttonItem7->setObjectName("buttonItem7");
  itemContainer1->addSeparator();
  buttonItem12 = itemContainer1->addAction(st->standardIcon(QStyle::SP_FileDialogDetailedView), "Opt&ions");
  buttonItem12->setObjectName("buttonItem12");
  buttonItem13 = itemContainer1->addAction(st->standardIcon(QStyle::SP_DialogCloseButton), "E&xit");
  buttonItem13->setObjectName("buttonItem13");
  office2007StartButton1->setMenu(itemContainer1);
  // The corner widget places the file button to the left of the tab labels.
  ribbonControl1->setCornerWidget(office2007StartButton1, Qt::TopLeftCorner);
}

void Form1::Build_Viewer(QWidget* central) {
  // The viewer fills the space between the ribbon and the timeline.
  panelDockContainer1 = new QWidget(central);
  panelDockContainer1->setObjectName("panelDockContainer1");
  auto* layout = new QVBoxLayout(panelDockContainer1);
  layout->setContentsMargins(4, 4, 4, 4);
  ulbrelixControl1 = new Brelix::UlBrelixControl(panelDockContainer1);
  ulbrelixControl1->setObjectName("ulbrelixControl1");
  layout->addWidget(ulbrelixControl1);
}

void Form1::Build_Components() {
  Indicator_timer = new QTimer(this);
  Indicator_timer->setObjectName("Indicator_timer");
  // The 250 ms ticks keep the indicator current while idle. Starting before Wire_Events connects
  // it is harmless, because timeouts arrive only through the event loop, after the constructor
  // returns.
  Indicator_timer->setInterval(250);
  Indicator_timer->start();

  // This runs before any dialog is created, so the dialogs' settings land in the session folder.
  keep_dialog_settings_in_session();
  openAGIM_FileDialog = new QFileDialog(this, "Open");
  openAGIM_FileDialog->setObjectName("openAGIM_FileDialog");
  // ExistingFiles allows several files at once, matching the QStringList that
  // openAGIM_FileDialog_FileOk takes. Each chosen file becomes a further model of the sequence.
  openAGIM_FileDialog->setFileMode(QFileDialog::ExistingFiles);
  openAGIM_FileDialog->selectFile("openAGIM_FileDialog");
  openAGIM_FileDialog->setNameFilters({"Model files (*.agim)", "All files (*)"});
  openViewPort_FileDialog = new QFileDialog(this, "Open");
  openViewPort_FileDialog->setObjectName("openViewPort_FileDialog");
  openViewPort_FileDialog->setFileMode(QFileDialog::ExistingFile);
  openViewPort_FileDialog->selectFile("openFileDialog1");
  openViewPort_FileDialog->setNameFilters({"Camera files (*.json)", "All files (*)"});
  saveViewPort_FileDialog = new QFileDialog(this, "Save As");
  saveViewPort_FileDialog->setObjectName("saveViewPort_FileDialog");
  saveViewPort_FileDialog->setAcceptMode(QFileDialog::AcceptSave);
  saveViewPort_FileDialog->setFileMode(QFileDialog::AnyFile);
  saveViewPort_FileDialog->setNameFilters({"Camera files (*.json)", "All files (*)"});
  // A name typed without an extension gets one added, so "front" is saved as "front.json".
  saveViewPort_FileDialog->setDefaultSuffix("json");
}

void Form1::Wire_Events() {
  // The handlers are plain member functions, not slots, so lambdas wrap them. Passing `this` as
  // context ties every connection's lifetime to the window.
  connect(OpenAGIM_buttonItem, &QAction::triggered, this, [this] { OpenAGIM_buttonItem_Click(); });
  connect(buttonItem7, &QAction::triggered, this, [this] { buttonItem7_Click(); });
  // Exit goes through QWidget::close, the same path as the title-bar close button.
  connect(buttonItem13, &QAction::triggered, this, &QWidget::close);
  connect(SaveImage_buttonItem, &QAction::triggered, this, [this] { SaveImage_buttonItem_Click(); });
  connect(ExportMorph_buttonItem, &QAction::triggered, this, [this] { ExportMorph_buttonItem_Click(); });
  // clicked fires only on user clicks (and on click()), not on programmatic setChecked. Code that
  // changes the checked state does not replay these handlers.
  connect(play_buttonitem, &QToolButton::clicked, this, [this] { buttonItem14_Click(); });
  connect(stop_buttonItem, &QToolButton::clicked, this, [this] { stop_buttonItem_Click(); });
  connect(Morph_timer, &QTimer::timeout, this, [this] { Morph_timer_Tick(); });
  connect(Rotate_timer, &QTimer::timeout, this, [this] { Rotate_timer_Tick(); });
  connect(Indicator_timer, &QTimer::timeout, this, [this] { Indicator_timer_Tick(); });
  connect(Wire_frame_CheckBT, &QCheckBox::clicked, this, [this] { Wire_frame_CheckBT_Click(); });
  connect(Read_ViewPortBT, &QToolButton::clicked, this, [this] { Read_ViewPortBT_Click(); });
  connect(Save_ViewPortBT, &QToolButton::clicked, this, [this] { Save_ViewPortBT_Click(); });
  connect(Rotate, &QToolButton::clicked, this, [this] { Rotate_Click(); });
  connect(ViewAll_BT, &QToolButton::clicked, this, [this] { View_All_Click(); });
  connect(ResetView_BT, &QToolButton::clicked, this, [this] { Reset_View_Click(); });
  connect(ulbrelixControl1, &Brelix::UlBrelixControl::Paint, this, [this] { ulbrelixControl1_Paint(); });
  connect(ulbrelixControl1, &Brelix::UlBrelixControl::Load, this, [this] { ulbrelixControl1_Load(); });
  connect(ulbrelixControl1, &Brelix::UlBrelixControl::Resize, this, [this] { ulbrelixControl1_Resize(); });
  connect(status_, &StatusLine::Cancel_Clicked, this, [this] { Load_Cancel_BT_Click(); });
  // Clicking the model part of the status line shows the sequence dock if it was hidden and brings
  // it to the front.
  connect(status_, &StatusLine::Model_Clicked, this, [this] {
    sequence_->Dock()->show();
    sequence_->Dock()->raise();
  });
  // The toggle actions of the two docks are handed to ViewControl to list, so each dock can be
  // hidden and reopened.
  views_->Add_Panel(sequence_->Dock()->toggleViewAction());
  views_->Add_Panel(status_->Messages_Panel()->toggleViewAction());
  // The panel is refreshed after the jump so its current-position mark follows the new index.
  sequence_->Jump = [this](int position) {
    playback_->Jump_To(position);
    Refresh_Sequence_Panel();
  };
  // The bool result is dropped here. A refusal while loading or exporting is reported by
  // Remove_Models itself through its message.
  sequence_->Remove = [this](std::vector<int> positions) { Remove_Models(std::move(positions)); };
  sequence_->Move = [this](int from, int to) { Move_Model(from, to); };

  // The parts report back: what they change shows in the status line and the view.
  playback_->Changed = [this] { Update_Indicator(); };
  // The viewer asks this callback whether the picture is in motion; it is true while either the
  // morph or the turntable timer runs.
  ulbrelixControl1->Is_Moving = [this] { return Morph_timer->isActive() || Rotate_timer->isActive(); };
  exports_->Changed = [this] { Update_Indicator(); };
  exports_->Is_Loading = [this] { return Is_Loading(); };
  exports_->Colour = [this] { return Colour_Mode(); };
  display_->Mode_Changed = [this] { Sync_Adaptive(); };
  display_->Repaint = [this] { ulbrelixControl1->update(); };
  // Each load start resets the longest paint gap, so Longest_Paint_Gap_Ms measures only the
  // opening under way.
  loading_->Started = [this] { Reset_Paint_Gap(); };
  loading_->Opened = [this] {
    // A newcomer sees the model: the first opening that brings patches frames it.
    if (!framed_ && sequencer.Shown_Model() != nullptr && sequencer.Shown_Model()->element_count > 0) {
      framed_ = true;
      View_All_Click();
    }
    ulbrelixControl1->update();
    Update_Indicator();
    Refresh_Sequence_Panel();
  };
}

// All keys act without the menu open. The menu actions are also added to the window, and the other
// keys are window-level QShortcut objects.
void Form1::Wire_Keys() {
  // The menu commands carry their keys on their actions, which the window holds too so the
  // keys work with the menu closed; the rest are window shortcuts.
  OpenAGIM_buttonItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  buttonItem7->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  buttonItem13->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  addActions({OpenAGIM_buttonItem, buttonItem7, buttonItem13});
  const struct {
    QKeySequence key;
    std::function<void()> run;
  } keys[] = {
      {QKeySequence(Qt::Key_Space), [this] { playback_->Play_Pause(); }},
      {QKeySequence(Qt::Key_Right), [this] { Step_BT_Click(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { playback_->Jump_Next(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { playback_->Jump_Previous(); }},
      {QKeySequence(Qt::Key_F), [this] { View_All_Click(); }},
      {QKeySequence(Qt::Key_Home), [this] { View_All_Click(); }},
      {QKeySequence(Qt::Key_R), [this] { Rotate_Click(); }},
      {QKeySequence(Qt::Key_D), [this] { Detail_Reset_Click(); }},
      {QKeySequence(Qt::Key_W), [this] { Wire_frame_CheckBT->click(); }},
      {QKeySequence(Qt::Key_C), [this] { display_->Toggle_Crack_Free(); }},
  };
  // Each entry becomes its own QShortcut owned by the window. The std::function is copied into the
  // connection, so the local array can go out of scope.
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(k.key, this);
    // WindowShortcut makes a key fire whenever focus is anywhere inside this window, the viewer
    // included.
    shortcut->setContext(Qt::WindowShortcut);
    // For the W entry, the table calls click() on the box instead of the handler. That way the
    // box's checked state toggles along with the view and the two never disagree.
    connect(shortcut, &QShortcut::activated, this, k.run);
  }
  // Buttons and boxes never hold the keyboard, so Space and the arrows always reach the
  // shortcuts; the speed box gives the keys back once its value is entered.
  for (QWidget* w : std::initializer_list<QWidget*>{play_buttonitem, stop_buttonItem, Wire_frame_CheckBT,
                                                    Read_ViewPortBT, Save_ViewPortBT, Rotate, ViewAll_BT,
                                                    office2007StartButton1, ribbonControl1})
    w->setFocusPolicy(Qt::NoFocus);
  connect(playback_->Speed_Widget(), &QDoubleSpinBox::editingFinished, this,
          [this] { ulbrelixControl1->setFocus(); });
  // The viewer starts with focus, so Space and the arrows work before anything is clicked.
  ulbrelixControl1->setFocus();
  // Accepting drops lets dragEnterEvent and dropEvent receive files dropped on the window, as the
  // viewer's tooltip promises.
  setAcceptDrops(true);
}

void Form1::Describe_Controls() {
  // What every control does, in plain words.
  play_buttonitem->setToolTip("Play the morph through the sequence (Space)");
  stop_buttonItem->setToolTip("Pause the morph where it is (Space)");
  Wire_frame_CheckBT->setToolTip("Draw black patch outlines over the model (W)");
  Read_ViewPortBT->setToolTip("Restore a camera saved in a file");
  Save_ViewPortBT->setToolTip("Save the camera to a file");
  Rotate->setToolTip("Start or stop turning the model on the turntable (R)");
  ViewAll_BT->setToolTip("Frame the whole model in the view (F or Home)");
  ResetView_BT->setToolTip("Back to the front view with the turntable at 0 degrees, framed");
  office2007StartButton1->setToolTip("Open or close model files, quit");
  // QMenu hides its actions' tooltips unless this is set, so without it the item tooltips below
  // would never show.
  itemContainer1->setToolTipsVisible(true);
  OpenAGIM_buttonItem->setToolTip("Add model files to the end of the sequence (Ctrl+O)");
  buttonItem7->setToolTip("Close every model of the sequence (Ctrl+W)");
  buttonItem12->setToolTip("No options yet");
  buttonItem13->setToolTip("Quit the viewer (Ctrl+Q)");
  ulbrelixControl1->setToolTip(
      "Left drag: orbit. Middle drag: slide. Ctrl + middle drag: move closer. Wheel: zoom. "
      "Drop model files here to add them.");
}

}  // namespace Tessavine
