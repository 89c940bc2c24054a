#include "app/Form1.h"

#include <GL/gl.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFramebufferObjectFormat>
#include <QPixmap>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "app/ButtonPictures.h"
#include "app/CommandLine.h"
#include "app/UlBrelixControl.h"
#include "model/Level.h"
#include "model/SystemConstants.h"
#include "render/BoundingSphere.h"
#include "render/PngWriter.h"
#include "render/Scene.h"

namespace Tessavine {

void MarshalString(const QString& s, std::string& os) { os = s.toLocal8Bit().toStdString(); }

namespace {

// A ribbon command button: caption under its picture (if any).
QToolButton* ribbon_button(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  return b;
}

// A tab of the ribbon: the tab page holds its panel, the panel its button group at the left.
QWidget* ribbon_tab(const QString& tab_name, const QString& panel_name, QWidget** panel, QGroupBox* group) {
  auto* tab = new QWidget;
  tab->setObjectName(tab_name);
  auto* tab_layout = new QHBoxLayout(tab);
  tab_layout->setContentsMargins(0, 0, 0, 0);
  *panel = new QWidget(tab);
  (*panel)->setObjectName(panel_name);
  tab_layout->addWidget(*panel);
  auto* panel_layout = new QHBoxLayout(*panel);
  panel_layout->setContentsMargins(4, 0, 4, 4);
  panel_layout->addWidget(group);
  panel_layout->addStretch(1);
  return tab;
}

// The toolkit's file dialogs keep their history and last folder in the user's settings file
// and read them back in the next session. The viewer keeps no configuration: their settings
// go to a folder of this process only, removed when it ends, so a dialog remembers its folder
// for the session and nothing reaches the disk beyond it.
void keep_dialog_settings_in_session() {
  static QTemporaryDir dir;
  static bool redirected = false;
  if (redirected || !dir.isValid()) return;
  redirected = true;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

// The local files among dropped URLs, in the order dropped.
QStringList local_files(const QMimeData* mime) {
  QStringList files;
  if (mime == nullptr || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

}  // namespace

Form1::Form1(QWidget* parent) : QMainWindow(parent) {
  InitializeComponent();
  // The model state: no models, index 0, an engine with two empty working models (the
  // sequencer member); the timers follow the sequencer's playing state.
  sequencer.Repaint_Request = [this] { ulbrelixControl1->update(); };
  sequencer.Playing_Changed = [this](bool playing) {
    if (playing)
      Morph_timer->start();
    else
      Morph_timer->stop();
  };
  Sync_Adaptive();
}

Form1::~Form1() {
  // Workers still preparing files finish before the window goes; their models are dropped.
  loader_.reset();
  retiring_.clear();
  // The viewer's buffers belong to its context: release the models while it is current.
  if (ulbrelixControl1->context() != nullptr) ulbrelixControl1->makeCurrent();
}

void Form1::InitializeComponent() {
  setObjectName("Form1");
  setWindowTitle("Form1");

  auto* central = new QWidget(this);
  central->setObjectName("dockSite9");
  auto* central_layout = new QVBoxLayout(central);
  central_layout->setContentsMargins(4, 1, 4, 4);
  central_layout->setSpacing(2);

  // Morph Control Panel: play and pause, pictures shown at 50 x 50.
  ribbonBar1 = new QGroupBox("Morph Control Panel");
  ribbonBar1->setObjectName("ribbonBar1");
  auto* bar1_layout = new QHBoxLayout(ribbonBar1);
  play_buttonitem = ribbon_button("play_buttonitem", "New", ribbonBar1);
  play_buttonitem->setIcon(QIcon(QPixmap::fromImage(Play_Picture())));
  stop_buttonItem = ribbon_button("stop_buttonItem", "buttonItem3", ribbonBar1);
  stop_buttonItem->setIcon(QIcon(QPixmap::fromImage(Pause_Picture())));
  for (QToolButton* b : {play_buttonitem, stop_buttonItem}) {
    b->setIconSize(QSize(50, 50));
    bar1_layout->addWidget(b);
  }

  // Render commands.
  ribbonBar2 = new QGroupBox("ribbonBar2");
  ribbonBar2->setObjectName("ribbonBar2");
  auto* bar2_layout = new QHBoxLayout(ribbonBar2);
  Wire_frame_CheckBT = new QCheckBox("Show_Wireframe", ribbonBar2);
  Wire_frame_CheckBT->setObjectName("Wire_frame_CheckBT");
  Wire_frame_CheckBT->setChecked(false);
  bar2_layout->addWidget(Wire_frame_CheckBT);
  Read_ViewPortBT = ribbon_button("Read_ViewPortBT", "Read_View", ribbonBar2);
  Save_ViewPortBT = ribbon_button("Save_ViewPortBT", "Save_ViewPort", ribbonBar2);
  Rotate = ribbon_button("Rotate", "Rotate", ribbonBar2);
  ViewAll_BT = ribbon_button("ViewAll_BT", "View all", ribbonBar2);
  ResetView_BT = ribbon_button("ResetView_BT", "Reset view", ribbonBar2);
  ViewAll_BT->setToolTip("Frame the model so that it fills the view");
  ResetView_BT->setToolTip("Back to the front view with the turntable at 0 degrees, framed");
  for (QToolButton* b : {Read_ViewPortBT, Save_ViewPortBT, Rotate, ViewAll_BT, ResetView_BT}) {
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar2_layout->addWidget(b);
  }
  // Display mode: crack-free drawing and the colouring, with the legend of the level colours.
  auto* mode_layout = new QVBoxLayout;
  Crack_Free_CheckBT = new QCheckBox("Crack_Free", ribbonBar2);
  Crack_Free_CheckBT->setObjectName("Crack_Free_CheckBT");
  Crack_Free_CheckBT->setToolTip(
      "Draw the surface without cracks: strips plus zipper triangles along "
      "the borders between patches at different levels");
  mode_layout->addWidget(Crack_Free_CheckBT);
  auto* adaptive_layout = new QHBoxLayout;
  Adaptive_CheckBT = new QCheckBox("Adaptive", ribbonBar2);
  Adaptive_CheckBT->setObjectName("Adaptive_CheckBT");
  Adaptive_CheckBT->setChecked(true);
  Adaptive_CheckBT->setToolTip(
      "With Crack_Free: every frame, each patch as coarse as its error allows on screen (finer "
      "near the camera, coarsest outside the view or facing away), and the morph blended where "
      "it is drawn. Off: the models' own levels, which Detail changes");
  adaptive_layout->addWidget(Adaptive_CheckBT);
  Pixel_Error_Box = new QDoubleSpinBox(ribbonBar2);
  Pixel_Error_Box->setObjectName("Pixel_Error_Box");
  Pixel_Error_Box->setRange(0.25, 16.0);
  Pixel_Error_Box->setSingleStep(0.25);
  Pixel_Error_Box->setDecimals(2);
  Pixel_Error_Box->setValue(1.0);
  Pixel_Error_Box->setSuffix(" px");
  Pixel_Error_Box->setToolTip(
      "Adaptive: the largest error on screen, in pixels (smaller is finer and slower)");
  adaptive_layout->addWidget(Pixel_Error_Box);
  mode_layout->addLayout(adaptive_layout);
  Colour_Choice = new QComboBox(ribbonBar2);
  Colour_Choice->setObjectName("Colour_Choice");
  Colour_Choice->addItem("By patch", static_cast<int>(agim::ColourMode::Patch));
  Colour_Choice->addItem("By level", static_cast<int>(agim::ColourMode::Level));
  Colour_Choice->addItem("Plain", static_cast<int>(agim::ColourMode::Plain));
  Colour_Choice->setToolTip(
      "Colour each patch from the palette, by its current level of detail, or all alike");
  mode_layout->addWidget(Colour_Choice);
  Level_Legend = new QLabel(ribbonBar2);
  Level_Legend->setObjectName("Level_Legend");
  Level_Legend->setTextFormat(Qt::RichText);
  Level_Legend->setVisible(false);
  mode_layout->addWidget(Level_Legend);
  bar2_layout->addLayout(mode_layout);
  // Level of detail: coarser and finer, and the focus test with the window's camera.
  Detail_Group = new QGroupBox("Detail", ribbonBar2);
  Detail_Group->setObjectName("Detail_Group");
  auto* detail_layout = new QHBoxLayout(Detail_Group);
  Detail_Coarser = ribbon_button("Detail_Coarser", "Coarser", Detail_Group);
  Detail_Coarser->setToolTip("Every patch one level coarser (down to level 2)");
  Detail_Finer = ribbon_button("Detail_Finer", "Finer", Detail_Group);
  Detail_Finer->setToolTip("Every patch one level finer (up to the level it was loaded at)");
  Focus_BT = ribbon_button("Focus_BT", "Focus", Detail_Group);
  Focus_BT->setToolTip(
      "Full detail for the patches with a corner inside the red focus rectangle, "
      "level 3 for the others");
  for (QToolButton* b : {Detail_Coarser, Detail_Finer, Focus_BT}) {
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    detail_layout->addWidget(b);
  }
  bar2_layout->addWidget(Detail_Group);

  ribbonControl1 = new QTabWidget(central);
  ribbonControl1->setObjectName("ribbonControl1");
  ribbonTabItem1 = ribbon_tab("ribbonTabItem1", "ribbonPanel1", &ribbonPanel1, ribbonBar1);
  ribbonTabItem2 = ribbon_tab("ribbonTabItem2", "ribbonPanel2", &ribbonPanel2, ribbonBar2);
  ribbonControl1->addTab(ribbonTabItem1, "PlayControl_Tab");
  ribbonControl1->addTab(ribbonTabItem2, "Render_Control");
  ribbonControl1->setCurrentWidget(ribbonTabItem2);
  ribbonControl1->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  // The application button with the file menu, at the left of the tabs.
  office2007StartButton1 = new QToolButton(ribbonControl1);
  office2007StartButton1->setObjectName("office2007StartButton1");
  office2007StartButton1->setText("&File");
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
  ribbonControl1->setCornerWidget(office2007StartButton1, Qt::TopLeftCorner);
  central_layout->addWidget(ribbonControl1);

  // The viewer fills the rest.
  panelDockContainer1 = new QWidget(central);
  panelDockContainer1->setObjectName("panelDockContainer1");
  auto* panel_layout = new QVBoxLayout(panelDockContainer1);
  panel_layout->setContentsMargins(4, 4, 4, 4);
  ulbrelixControl1 = new Brelix::UlBrelixControl(panelDockContainer1);
  ulbrelixControl1->setObjectName("ulbrelixControl1");
  panel_layout->addWidget(ulbrelixControl1);
  central_layout->addWidget(panelDockContainer1, 1);

  // The timeline under the viewer: a step button, a slider over the models of the sequence,
  // the speed and the loop choice.
  Timeline_Bar = new QWidget(central);
  Timeline_Bar->setObjectName("Timeline_Bar");
  auto* timeline_layout = new QHBoxLayout(Timeline_Bar);
  timeline_layout->setContentsMargins(4, 0, 4, 0);
  Step_BT = ribbon_button("Step_BT", "Step", Timeline_Bar);
  Step_BT->setToolButtonStyle(Qt::ToolButtonTextOnly);
  Timeline_Slider = new QSlider(Qt::Horizontal, Timeline_Bar);
  Timeline_Slider->setObjectName("Timeline_Slider");
  Timeline_Slider->setRange(0, 0);
  Timeline_Slider->setEnabled(false);
  Timeline_Slider->setTickPosition(QSlider::TicksBelow);
  Timeline_Slider->setPageStep(1);
  Speed_Box = new QDoubleSpinBox(Timeline_Bar);
  Speed_Box->setObjectName("Speed_Box");
  Speed_Box->setRange(0.25, 4.0);
  Speed_Box->setSingleStep(0.25);
  Speed_Box->setDecimals(2);
  Speed_Box->setValue(1.0);
  Speed_Box->setPrefix("Speed ");
  Speed_Box->setSuffix("x");
  Speed_Box->setKeyboardTracking(false);
  Loop_CheckBT = new QCheckBox("Loop", Timeline_Bar);
  Loop_CheckBT->setObjectName("Loop_CheckBT");
  Loop_CheckBT->setChecked(true);
  timeline_layout->addWidget(Step_BT);
  timeline_layout->addWidget(Timeline_Slider, 1);
  timeline_layout->addWidget(Speed_Box);
  timeline_layout->addWidget(Loop_CheckBT);
  central_layout->addWidget(Timeline_Bar);
  setCentralWidget(central);

  // The status bar: messages at the left, staying until the next one; the stage indicator at
  // the right, always shown; the load progress with its cancel button while files load. All
  // are permanent widgets, so the menus' hover tips never hide them.
  statusBar()->setObjectName("statusLine");
  Status_Message_Label = new QLabel(statusBar());
  Status_Message_Label->setObjectName("Status_Message_Label");
  Status_Message_Label->setTextFormat(Qt::PlainText);
  Status_Message_Label->setMinimumWidth(50);
  Status_Message_Label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Load_Progress = new QProgressBar(statusBar());
  Load_Progress->setObjectName("Load_Progress");
  Load_Progress->setMaximumWidth(180);
  Load_Progress->setFormat("Loading %v of %m");
  Load_Progress->hide();
  Load_Cancel_BT = new QToolButton(statusBar());
  Load_Cancel_BT->setObjectName("Load_Cancel_BT");
  Load_Cancel_BT->setText("Cancel");
  Load_Cancel_BT->hide();
  Stage_Indicator = new QLabel(statusBar());
  Stage_Indicator->setObjectName("Stage_Indicator");
  Stage_Indicator->setTextFormat(Qt::PlainText);
  statusBar()->addPermanentWidget(Status_Message_Label, 1);
  statusBar()->addPermanentWidget(Load_Progress);
  statusBar()->addPermanentWidget(Load_Cancel_BT);
  statusBar()->addPermanentWidget(Stage_Indicator);

  Morph_timer = new QTimer(this);
  Morph_timer->setObjectName("Morph_timer");
  Morph_timer->setInterval(agim::kMorphIntervalMs);
  Rotate_timer = new QTimer(this);
  Rotate_timer->setObjectName("Rotate_timer");
  Rotate_timer->setInterval(agim::kRotateIntervalMs);
  Load_timer = new QTimer(this);
  Load_timer->setObjectName("Load_timer");
  Load_timer->setInterval(10);
  Indicator_timer = new QTimer(this);
  Indicator_timer->setObjectName("Indicator_timer");
  Indicator_timer->setInterval(250);
  Indicator_timer->start();

  keep_dialog_settings_in_session();
  openAGIM_FileDialog = new QFileDialog(this, "Open");
  openAGIM_FileDialog->setObjectName("openAGIM_FileDialog");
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
  saveViewPort_FileDialog->setDefaultSuffix("json");

  // Events.
  connect(OpenAGIM_buttonItem, &QAction::triggered, this, [this] { OpenAGIM_buttonItem_Click(); });
  connect(buttonItem7, &QAction::triggered, this, [this] { buttonItem7_Click(); });
  connect(buttonItem13, &QAction::triggered, this, &QWidget::close);
  connect(SaveImage_buttonItem, &QAction::triggered, this, [this] { SaveImage_buttonItem_Click(); });
  connect(ExportMorph_buttonItem, &QAction::triggered, this, [this] { ExportMorph_buttonItem_Click(); });
  connect(play_buttonitem, &QToolButton::clicked, this, [this] { buttonItem14_Click(); });
  connect(stop_buttonItem, &QToolButton::clicked, this, [this] { stop_buttonItem_Click(); });
  connect(Morph_timer, &QTimer::timeout, this, [this] { Morph_timer_Tick(); });
  connect(Rotate_timer, &QTimer::timeout, this, [this] { Rotate_timer_Tick(); });
  connect(Wire_frame_CheckBT, &QCheckBox::clicked, this, [this] { Wire_frame_CheckBT_Click(); });
  connect(Read_ViewPortBT, &QToolButton::clicked, this, [this] { Read_ViewPortBT_Click(); });
  connect(Save_ViewPortBT, &QToolButton::clicked, this, [this] { Save_ViewPortBT_Click(); });
  connect(Rotate, &QToolButton::clicked, this, [this] { Rotate_Click(); });
  connect(ViewAll_BT, &QToolButton::clicked, this, [this] { View_All_Click(); });
  connect(ResetView_BT, &QToolButton::clicked, this, [this] { Reset_View_Click(); });
  connect(Crack_Free_CheckBT, &QCheckBox::clicked, this, [this] { Crack_Free_CheckBT_Click(); });
  connect(Adaptive_CheckBT, &QCheckBox::clicked, this, [this] { Adaptive_CheckBT_Click(); });
  connect(Pixel_Error_Box, &QDoubleSpinBox::valueChanged, this, [this] { Pixel_Error_Changed(); });
  connect(Colour_Choice, &QComboBox::currentIndexChanged, this, [this] { Colour_Choice_Changed(); });
  connect(Detail_Coarser, &QToolButton::clicked, this, [this] { Detail_Coarser_Click(); });
  connect(Detail_Finer, &QToolButton::clicked, this, [this] { Detail_Finer_Click(); });
  connect(Focus_BT, &QToolButton::clicked, this, [this] { Focus_BT_Click(); });
  connect(ulbrelixControl1, &Brelix::UlBrelixControl::Paint, this, [this] { ulbrelixControl1_Paint(); });
  connect(ulbrelixControl1, &Brelix::UlBrelixControl::Load, this, [this] { ulbrelixControl1_Load(); });
  connect(ulbrelixControl1, &Brelix::UlBrelixControl::Resize, this, [this] { ulbrelixControl1_Resize(); });

  connect(Load_timer, &QTimer::timeout, this, [this] { Load_timer_Tick(); });
  connect(Indicator_timer, &QTimer::timeout, this, [this] { Indicator_timer_Tick(); });
  connect(Load_Cancel_BT, &QToolButton::clicked, this, [this] { Load_Cancel_BT_Click(); });
  connect(Step_BT, &QToolButton::clicked, this, [this] { Step_BT_Click(); });
  connect(Timeline_Slider, &QSlider::valueChanged, this, [this](int v) { Timeline_Slider_Moved(v); });
  connect(Speed_Box, &QDoubleSpinBox::valueChanged, this, [this](double v) { Speed_Box_ValueChanged(v); });
  connect(Loop_CheckBT, &QCheckBox::clicked, this, [this] { Loop_CheckBT_Click(); });

  // Keys. The menu commands carry theirs on their actions, which the window holds too so the
  // keys work with the menu closed; the rest are window shortcuts.
  OpenAGIM_buttonItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  buttonItem7->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  buttonItem13->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  addActions({OpenAGIM_buttonItem, buttonItem7, buttonItem13});
  const struct {
    QKeySequence key;
    std::function<void()> run;
  } keys[] = {
      {QKeySequence(Qt::Key_Space),
       [this] { sequencer.Is_Playing() ? stop_buttonItem_Click() : buttonItem14_Click(); }},
      {QKeySequence(Qt::Key_Right), [this] { Step_BT_Click(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_Right),
       [this] {
         if (sequencer.Jump_Next()) Update_Indicator();
       }},
      {QKeySequence(Qt::CTRL | Qt::Key_Left),
       [this] {
         if (sequencer.Jump_Previous()) Update_Indicator();
       }},
      {QKeySequence(Qt::Key_F), [this] { View_All_Click(); }},
      {QKeySequence(Qt::Key_Home), [this] { View_All_Click(); }},
      {QKeySequence(Qt::Key_R), [this] { Rotate_Click(); }},
      {QKeySequence(Qt::Key_W), [this] { Wire_frame_CheckBT->click(); }},
      {QKeySequence(Qt::Key_C), [this] { Crack_Free_Shortcut(); }},
  };
  for (const auto& k : keys) {
    auto* shortcut = new QShortcut(k.key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, k.run);
  }
  // Buttons and boxes never hold the keyboard, so Space and the arrows always reach the
  // shortcuts; the speed box gives the keys back once its value is entered.
  for (QWidget* w :
       std::initializer_list<QWidget*>{play_buttonitem, stop_buttonItem, Wire_frame_CheckBT, Read_ViewPortBT,
                                       Save_ViewPortBT, Rotate, ViewAll_BT, Step_BT, Timeline_Slider,
                                       Loop_CheckBT, Load_Cancel_BT, office2007StartButton1, ribbonControl1})
    w->setFocusPolicy(Qt::NoFocus);
  connect(Speed_Box, &QDoubleSpinBox::editingFinished, this, [this] { ulbrelixControl1->setFocus(); });
  ulbrelixControl1->setFocus();
  setAcceptDrops(true);

  // What every control does, in plain words.
  play_buttonitem->setToolTip("Play the morph through the sequence (Space)");
  stop_buttonItem->setToolTip("Pause the morph where it is (Space)");
  Wire_frame_CheckBT->setToolTip("Draw black patch outlines over the model (W)");
  Read_ViewPortBT->setToolTip("Restore a camera saved in a file");
  Save_ViewPortBT->setToolTip("Save the camera to a file");
  Rotate->setToolTip("Start or stop turning the model on the turntable (R)");
  ViewAll_BT->setToolTip("Frame the whole model in the view (F or Home)");
  office2007StartButton1->setToolTip("Open or close model files, quit");
  itemContainer1->setToolTipsVisible(true);
  OpenAGIM_buttonItem->setToolTip("Add model files to the end of the sequence (Ctrl+O)");
  buttonItem7->setToolTip("Close every model of the sequence (Ctrl+W)");
  buttonItem12->setToolTip("No options yet");
  buttonItem13->setToolTip("Quit the viewer (Ctrl+Q)");
  Step_BT->setToolTip("Pause and advance the morph by one step (Right)");
  Timeline_Slider->setToolTip("Jump to a model of the sequence (Ctrl+Left / Ctrl+Right: previous / next)");
  Speed_Box->setToolTip("Morph speed: 0.25x to 4x of normal (one step every 50 ms at 1x)");
  Loop_CheckBT->setToolTip("Loop round the sequence; unchecked, the morph stops at the last model");
  Load_Progress->setToolTip("Files of the opening read and prepared so far");
  Load_Cancel_BT->setToolTip("Stop loading: the sequence stays as it was before this opening");
  Stage_Indicator->setToolTip(
      "Model shown of the models loaded, its target, step of the stage, frame rate, "
      "patches and triangles drawn, files rejected");
  ulbrelixControl1->setToolTip(
      "Left drag: orbit. Middle drag: slide. Ctrl + middle drag: move closer. Wheel: zoom. "
      "Drop model files here to add them.");

  resize(1013, 834);
}

void Form1::Show_Status(const QString& text) {
  Status_Message_Label->setText(text);
  // A long message is cut by the indicator beside it; the whole of it shows on hover.
  Status_Message_Label->setToolTip(text);
}

QString Form1::Status_Message() const { return Status_Message_Label->text(); }

QString Form1::Indicator_Text() const { return Stage_Indicator->text(); }

void Form1::OpenAGIM_buttonItem_Click() {
  if (openAGIM_FileDialog->exec() == QDialog::Accepted)
    openAGIM_FileDialog_FileOk(openAGIM_FileDialog->selectedFiles());
}

void Form1::openAGIM_FileDialog_FileOk(const QStringList& names) {
  if (names.isEmpty()) return;
  // The next dialog opens where these files are, for the rest of the session.
  openAGIM_FileDialog->setDirectory(QFileInfo(names.last()).absolutePath());
  queued_loads_.append(names);
  if (loader_ == nullptr) Start_Next_Load();
}

void Form1::Start_Next_Load() {
  if (queued_loads_.isEmpty()) return;
  load_names_ = queued_loads_.takeFirst();
  std::vector<std::string> narrow;
  narrow.reserve(static_cast<std::size_t>(load_names_.size()));
  for (const QString& name : load_names_) {
    std::string s;
    MarshalString(name, s);
    narrow.push_back(std::move(s));
  }
  // The files join the sequence in its first model's patch layout, resampled by the workers.
  agim::OneLayout one_layout;
  const int first = sequencer.Next_With_Patches(static_cast<int>(sequencer.AGIM_Model_Set.size()) - 1);
  if (first >= 0) one_layout.first = sequencer.AGIM_Model_Set[static_cast<std::size_t>(first)].get();
  loader_ = std::make_unique<agim::ModelLoader>(std::move(narrow), 0, /*background=*/true, one_layout);
  Load_Progress->setRange(0, static_cast<int>(load_names_.size()));
  Load_Progress->setValue(0);
  Load_Progress->show();
  Load_Cancel_BT->show();
  Reset_Paint_Gap();
  Load_timer->start();
}

void Form1::Load_timer_Tick() {
  // Loaders cancelled earlier go once their workers are back.
  std::erase_if(retiring_, [](const std::unique_ptr<agim::ModelLoader>& l) { return l->Workers_Done(); });
  if (loader_ == nullptr) {
    if (retiring_.empty()) Load_timer->stop();
    return;
  }
  for (agim::PreparedModel& m : loader_->Take_Ready()) to_upload_.push_back(std::move(m));
  // Uploads need the viewer's context; a poll uploads one model, so the viewer paints between
  // two uploads.
  if (!to_upload_.empty()) {
    const bool has_context = ulbrelixControl1->context() != nullptr;
    if (has_context) ulbrelixControl1->makeCurrent();
    agim::PreparedModel m = std::move(to_upload_.front());
    to_upload_.pop_front();
    // Each file's console lines come out together, in the opening's order.
    m.Emit_Lines();
    m.model->Upload_Strip_Buffers();
    uploaded_.push_back(std::move(m));
    if (has_context) ulbrelixControl1->doneCurrent();
  }
  Load_Progress->setValue(static_cast<int>(std::max(loader_->Prepared(), uploaded_.size())));
  if (uploaded_.size() == loader_->Total()) Finish_Load();
}

void Form1::Finish_Load() {
  std::vector<std::unique_ptr<AGIM>> models;
  std::vector<std::string> names;
  std::vector<std::string> resampled_from;
  QStringList status;
  for (agim::PreparedModel& m : uploaded_) {
    if (!m.model->load_error.empty()) status << QString::fromLocal8Bit(m.model->load_error.c_str());
    models.push_back(std::move(m.model));
    names.push_back(std::move(m.file));
    resampled_from.push_back(std::move(m.resampled_from));
  }
  uploaded_.clear();
  loader_.reset();
  Load_Progress->hide();
  Load_Cancel_BT->hide();
  if (retiring_.empty() && queued_loads_.isEmpty()) Load_timer->stop();

  const int opened = static_cast<int>(models.size());
  const std::size_t first_new = sequencer.AGIM_Model_Set.size();
  sequencer.Append_Models(std::move(models), std::move(names), std::move(resampled_from));
  // What became of this opening's layouts: resampled to the sequence's, or cut to.
  const std::string layout = sequencer.Layout_Difference(first_new);
  if (!layout.empty()) status << QString::fromLocal8Bit(layout.c_str());
  const int rejected = sequencer.Rejected_Count();
  QString summary = QString("Opened %1 file(s); %2 model(s) in the sequence")
                        .arg(opened)
                        .arg(sequencer.AGIM_Model_Set.size());
  if (rejected > 0) summary += QString(", %1 rejected").arg(rejected);
  status.prepend(summary);
  Show_Status(status.join("  |  "));

  // A newcomer sees the model: the first opening that brings patches frames it.
  if (!framed_ && sequencer.Shown_Model() != nullptr && sequencer.Shown_Model()->element_count > 0) {
    framed_ = true;
    View_All_Click();
  }
  ulbrelixControl1->update();
  Update_Indicator();
  Start_Next_Load();
}

void Form1::Cancel_Loads() {
  queued_loads_.clear();
  if (loader_ != nullptr) {
    loader_->Cancel();
    // Workers finish the file under way; the window does not wait for them.
    if (loader_->Workers_Done())
      loader_.reset();
    else
      retiring_.push_back(std::move(loader_));
  }
  With_Viewer_Context([this] {
    uploaded_.clear();
    to_upload_.clear();
  });
  Load_Progress->hide();
  Load_Cancel_BT->hide();
  if (retiring_.empty()) Load_timer->stop();
}

void Form1::With_Viewer_Context(const std::function<void()>& work) {
  // Models free their GPU buffers in the viewer's context: destroy them with it current.
  const bool has_context = ulbrelixControl1->context() != nullptr;
  if (has_context) ulbrelixControl1->makeCurrent();
  work();
  if (has_context) ulbrelixControl1->doneCurrent();
}

void Form1::Load_Cancel_BT_Click() {
  if (!Is_Loading()) return;
  Cancel_Loads();
  Show_Status("Loading cancelled; the sequence is as it was");
  Update_Indicator();
}

bool Form1::Wait_For_Load(int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  while (Is_Loading()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (Is_Loading() && !Load_timer->isActive()) Load_timer_Tick();
  }
  return true;
}

void Form1::buttonItem7_Click() {
  Cancel_Loads();
  With_Viewer_Context([this] { sequencer.Close(); });
  framed_ = false;
  Show_Status("Closed the sequence");
  Update_Indicator();
}

void Form1::Step_BT_Click() {
  sequencer.Step();
  Update_Indicator();
}

void Form1::Timeline_Slider_Moved(int position) {
  if (position != sequencer.Stage_From() && sequencer.Jump_To(position)) Update_Indicator();
}

void Form1::Speed_Box_ValueChanged(double speed) { Morph_timer->setInterval(Morph_Interval_Ms(speed)); }

void Form1::Loop_CheckBT_Click() {
  sequencer.Set_Loop(Loop_CheckBT->isChecked());
  Update_Indicator();
}

void Form1::Indicator_timer_Tick() { Update_Indicator(); }

void Form1::Crack_Free_Shortcut() { Crack_Free_CheckBT->click(); }

void Form1::Sync_Timeline() {
  const QSignalBlocker block(Timeline_Slider);
  const int count = static_cast<int>(sequencer.AGIM_Model_Set.size());
  Timeline_Slider->setRange(0, std::max(0, count - 1));
  Timeline_Slider->setEnabled(sequencer.Stage_From() >= 0);
  Timeline_Slider->setValue(std::max(0, sequencer.Stage_From()));
}

void Form1::Update_Indicator() {
  const double fps = frame_rate_.Rate(std::chrono::steady_clock::now());
  const AGIM* shown = sequencer.Shown_Model();
  agim::DrawnCounts drawn = shown != nullptr ? agim::Count_Drawn(*shown) : agim::DrawnCounts{};
  // The scene knows what the last paint really drew (crack-free adds the zipper triangles;
  // adaptive drawing chooses the levels).
  if (triangles_drawn_ > 0) drawn.triangles = triangles_drawn_;
  if (Adaptive() && patches_drawn_ >= 0) {
    drawn.patches = patches_drawn_;
    drawn.pixel_error = pixel_error_drawn_;
  }
  Stage_Indicator->setText(QString::fromStdString(agim::Stage_Indicator_Text(sequencer, fps, drawn)));
  Sync_Timeline();
}

void Form1::Reset_Paint_Gap() {
  longest_gap_ms_ = 0.0;
  last_paint_ = std::chrono::steady_clock::now();
}

void Form1::Apply_Options(const ViewerOptions& options) {
  Speed_Box->setValue(options.speed);
  Loop_CheckBT->setChecked(!options.once);
  Loop_CheckBT_Click();
  Adaptive_CheckBT->setChecked(options.adaptive);
  Pixel_Error_Box->setValue(options.pixel_error);
  Set_Crack_Free(options.crack_free);
  if (options.colour == "level")
    Set_Colour_Mode(agim::ColourMode::Level);
  else if (options.colour == "plain")
    Set_Colour_Mode(agim::ColourMode::Plain);
  else
    Set_Colour_Mode(agim::ColourMode::Patch);
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (!local_files(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void Form1::dropEvent(QDropEvent* event) {
  const QStringList files = local_files(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  // Dropped files join the sequence as opened ones do, in the order dropped.
  openAGIM_FileDialog_FileOk(files);
}

void Form1::buttonItem14_Click() {
  sequencer.Play();
  Update_Indicator();
}

void Form1::stop_buttonItem_Click() {
  sequencer.Stop();
  Update_Indicator();
}

void Form1::Morph_timer_Tick() {
  sequencer.Tick();
  // The step shown follows the picture tick by tick (the indicator's own timer only keeps the
  // frame rate fresh while nothing plays).
  Update_Indicator();
}

void Form1::ulbrelixControl1_Paint() {
  const auto now = std::chrono::steady_clock::now();
  frame_rate_.Record(now);
  longest_gap_ms_ =
      std::max(longest_gap_ms_, std::chrono::duration<double, std::milli>(now - last_paint_).count());
  last_paint_ = now;
  const AGIM& m = sequencer.Morph_instance->Get_Current_AGIM();
  // The engine counts every change of the current working model's samples (blend steps, loads,
  // level changes): the scene refreshes its prepared surface when the count moves.
  const std::uint64_t version = sequencer.Morph_instance->Current_Version();
  agim::SceneOptions options;
  options.r_time = r_time;
  options.wireframe = Wire_frame_CheckBT->isChecked();
  options.crack_free = Crack_Free();
  options.colour = Colour_Mode();
  options.use_buffers = use_buffer_objects;
  options.pixel_error = Pixel_Error();
  options.upcoming_steps = agim::kStageSteps - sequencer.Stage_Step();
  agim::Scene& scene = ulbrelixControl1->Scene();
  if (Adaptive()) {
    // The loaded models blended where they are drawn, at levels chosen for this view; the next
    // stage's model is prepared a slice at a time.
    scene.Draw_Blend(sequencer.Blend_Source(), options, sequencer.Upcoming_Model());
    const agim::AdaptiveSurface& adaptive = scene.Adaptive();
    patches_drawn_ = static_cast<long long>(adaptive.Levels().size()) - adaptive.Last().outside;
    pixel_error_drawn_ = adaptive.Last().worst_error_pixels;
  } else {
    scene.Draw_Model(m, version, options);
    patches_drawn_ = -1;
    pixel_error_drawn_ = -1.0;
  }
  if (!Adaptive() && focus_overlay_ && !m.elements.empty())
    agim::Scene::Draw_Focus_Overlay(m, ulbrelixControl1->Frame_Width(), ulbrelixControl1->Frame_Height());
  zipper_triangles_ = scene.Zipper_Triangles();
  if (scene.Triangles_Drawn() != triangles_drawn_) {
    triangles_drawn_ = scene.Triangles_Drawn();
    emit Triangles_Changed(triangles_drawn_);
  }
  if (options.colour == agim::ColourMode::Level) Update_Level_Legend();
}

void Form1::ulbrelixControl1_Load() {}

void Form1::ulbrelixControl1_Resize() {}

void Form1::Wire_frame_CheckBT_Click() { ulbrelixControl1->update(); }

void Form1::Read_ViewPortBT_Click() {
  if (openViewPort_FileDialog->exec() == QDialog::Accepted &&
      !openViewPort_FileDialog->selectedFiles().isEmpty())
    openViewPort_FileDialog_FileOk(openViewPort_FileDialog->selectedFiles().first());
}

void Form1::openViewPort_FileDialog_FileOk(const QString& name) {
  std::string s;
  MarshalString(name, s);
  if (!ulbrelixControl1->Read_Viewport(s.c_str()))
    Show_Status(ulbrelixControl1->Last_Error());
  else if (ulbrelixControl1->Read_Angle())
    r_time = *ulbrelixControl1->Read_Angle();
  ulbrelixControl1->update();
}

void Form1::Save_ViewPortBT_Click() {
  if (saveViewPort_FileDialog->exec() == QDialog::Accepted &&
      !saveViewPort_FileDialog->selectedFiles().isEmpty())
    saveViewPort_FileDialog_FileOk(saveViewPort_FileDialog->selectedFiles().first());
}

void Form1::saveViewPort_FileDialog_FileOk(const QString& name) {
  std::string s;
  MarshalString(name, s);
  ulbrelixControl1->Turntable_Angle = r_time;
  if (!ulbrelixControl1->Save_Viewport(s.c_str())) Show_Status(ulbrelixControl1->Last_Error());
  ulbrelixControl1->update();
}

void Form1::Rotate_Click() {
  if (Rotate_timer->isActive())
    Rotate_timer->stop();
  else
    Rotate_timer->start();
}

void Form1::Rotate_timer_Tick() {
  r_time = agim::Next_Turntable_Angle(r_time);
  ulbrelixControl1->update();
}

void Form1::View_All_Click() {
  const AGIM* shown = sequencer.Shown_Model();
  const agim::BoundingSphere sphere =
      shown != nullptr ? agim::Model_Bounding_Sphere(*shown) : agim::BoundingSphere{};
  const int h = std::max(1, ulbrelixControl1->height());
  ulbrelixControl1->Camera().View_All(sphere, static_cast<double>(ulbrelixControl1->width()) / h);
  ulbrelixControl1->update();
}

void Form1::Reset_View_Click() {
  r_time = 0.0f;
  const AGIM* shown = sequencer.Shown_Model();
  const agim::BoundingSphere sphere =
      shown != nullptr ? agim::Model_Bounding_Sphere(*shown) : agim::BoundingSphere{};
  const int h = std::max(1, ulbrelixControl1->height());
  ulbrelixControl1->Camera().Reset_View(sphere, static_cast<double>(ulbrelixControl1->width()) / h);
  ulbrelixControl1->update();
}

void Form1::Set_Crack_Free(bool on) {
  Crack_Free_CheckBT->setChecked(on);
  Sync_Adaptive();
  ulbrelixControl1->update();
}

void Form1::Set_Adaptive(bool on) {
  Adaptive_CheckBT->setChecked(on);
  Sync_Adaptive();
  ulbrelixControl1->update();
}

bool Form1::Adaptive() const { return Crack_Free() && Adaptive_CheckBT->isChecked(); }

void Form1::Set_Pixel_Error(double pixels) { Pixel_Error_Box->setValue(pixels); }

double Form1::Pixel_Error() const { return Pixel_Error_Box->value(); }

void Form1::Sync_Adaptive() {
  const bool on = Adaptive();
  // The working models are not needed while the drawing blends the loaded models; they come
  // back (from the blend reached) when the levels are the models' own again.
  sequencer.Set_Deferred_Blend(on);
  Adaptive_CheckBT->setEnabled(Crack_Free());
  Pixel_Error_Box->setEnabled(on);
  // The level commands change the models' own levels: for the drawing that uses them.
  Detail_Group->setEnabled(!on);
  Detail_Group->setToolTip(on ? "Adaptive chooses the levels; turn Adaptive off to change them by hand"
                              : QString());
  if (on) focus_overlay_ = false;
  Update_Indicator();
}

bool Form1::Crack_Free() const { return Crack_Free_CheckBT->isChecked(); }

void Form1::Set_Colour_Mode(agim::ColourMode mode) {
  const int index = Colour_Choice->findData(static_cast<int>(mode));
  if (index >= 0) Colour_Choice->setCurrentIndex(index);
}

agim::ColourMode Form1::Colour_Mode() const {
  return static_cast<agim::ColourMode>(Colour_Choice->currentData().toInt());
}

void Form1::Crack_Free_CheckBT_Click() {
  Sync_Adaptive();
  ulbrelixControl1->update();
}

void Form1::Adaptive_CheckBT_Click() {
  Sync_Adaptive();
  ulbrelixControl1->update();
}

void Form1::Pixel_Error_Changed() { ulbrelixControl1->update(); }

void Form1::Colour_Choice_Changed() {
  const bool levels = Colour_Mode() == agim::ColourMode::Level;
  Level_Legend->setVisible(levels);
  if (levels) Update_Level_Legend();
  ulbrelixControl1->update();
}

void Form1::Update_Level_Legend() {
  // A swatch and the number of every level the current working model shows; rebuilt only when
  // that set changes.
  unsigned present = 0;
  if (Adaptive()) {
    for (const int level : ulbrelixControl1->Scene().Adaptive().Levels())
      if (level >= 1 && level <= agim::kMaxStorageLevel) present |= 1u << level;
  } else {
    for (const AGIM_element& e : sequencer.Morph_instance->Get_Current_AGIM().elements)
      if (e.level >= 1 && e.level <= agim::kMaxStorageLevel) present |= 1u << e.level;
  }
  if (present == legend_levels_ && !Level_Legend->text().isEmpty()) return;
  legend_levels_ = present;
  QString html = "Levels: ";
  for (int level = 1; level <= agim::kMaxStorageLevel; ++level) {
    if (!(present & (1u << level))) continue;
    unsigned char rgba[4];
    agim::Level_Colour(level, rgba);
    html += QString("<span style=\"background-color:#%1%2%3\">&nbsp;&nbsp;&nbsp;</span>&nbsp;%4&nbsp; ")
                .arg(rgba[0], 2, 16, QChar('0'))
                .arg(rgba[1], 2, 16, QChar('0'))
                .arg(rgba[2], 2, 16, QChar('0'))
                .arg(level);
  }
  Level_Legend->setText(html);
}

namespace {

// A working model carries no zipper data: the level operations rebuild it on the model, the
// scene prepares its own copy, so the model's blocks are dropped again.
void drop_zipper_data(AGIM& model) {
  for (AGIM_element& e : model.elements) {
    e.zipper_blocks.reset();
    e.has_zipper = false;
    for (bool& z : e.side_zipper) z = false;
  }
}

}  // namespace

void Form1::Change_Detail(double step) {
  if (Adaptive()) return;
  AGIM& m = sequencer.Morph_instance->Edit_Current_AGIM();
  if (m.elements.empty()) return;
  m.LOD_Change(static_cast<double>(m.lod_reference) + step);
  drop_zipper_data(m);
  focus_overlay_ = false;
  ulbrelixControl1->update();
}

void Form1::Detail_Coarser_Click() { Change_Detail(-2.5); }

void Form1::Detail_Finer_Click() { Change_Detail(2.5); }

void Form1::Focus_BT_Click() {
  if (Adaptive()) return;
  AGIM& m = sequencer.Morph_instance->Edit_Current_AGIM();
  if (m.elements.empty()) return;
  // The view test reads the matrices and viewport the window draws with.
  const bool has_context = ulbrelixControl1->context() != nullptr;
  if (!has_context) return;
  // The engine's copy holds the patches only: it gets the focus rectangle every freshly read
  // model carries.
  m.focus_min_x = agim::kFocusMinX;
  m.focus_max_x = agim::kFocusMaxX;
  m.focus_min_y = agim::kFocusMinY;
  m.focus_max_y = agim::kFocusMaxY;
  ulbrelixControl1->makeCurrent();
  agim::Scene::Apply_View(ulbrelixControl1->Camera(), ulbrelixControl1->Frame_Width(),
                          ulbrelixControl1->Frame_Height(), r_time);
  m.Viewport_Test();
  ulbrelixControl1->doneCurrent();
  drop_zipper_data(m);
  focus_overlay_ = true;
  ulbrelixControl1->update();
}

namespace {

// The viewer's frame size in pixels.
QSize View_Frame_Size(const QWidget* viewer) {
  const double ratio = viewer->devicePixelRatioF();
  return QSize(static_cast<int>(viewer->width() * ratio), static_cast<int>(viewer->height() * ratio));
}

}  // namespace

QImage Form1::Render_Image(QSize size, bool offscreen) {
  const QSize view = View_Frame_Size(ulbrelixControl1);
  if (size.isEmpty()) size = view;
  if (size == view && !offscreen) return ulbrelixControl1->grabFramebuffer();
  // A framebuffer of the asked size in the viewer's context: the same paint (camera, lights,
  // turntable, mode) with the projection made for that size.
  if (ulbrelixControl1->context() == nullptr) return {};
  ulbrelixControl1->makeCurrent();
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::Depth);
  format.setSamples(std::max(0, ulbrelixControl1->format().samples()));
  QImage image;
  {
    QOpenGLFramebufferObject target(size, format);
    if (target.isValid() && target.bind()) {
      ulbrelixControl1->Render_Frame(size.width(), size.height());
      image = target.toImage().convertToFormat(QImage::Format_RGB32);
      target.release();
    }
  }
  ulbrelixControl1->doneCurrent();
  return image;
}

void Form1::SaveImage_buttonItem_Click() {
  ExportSettingsDialog dialog(ExportSettingsDialog::Kind::Image, View_Frame_Size(ulbrelixControl1), this);
  if (dialog.exec() != QDialog::Accepted) return;
  QString error;
  if (!saveImage_Dialog_Ok(dialog.Settings(), &error)) QMessageBox::warning(this, "Save image", error);
}

bool Form1::saveImage_Dialog_Ok(const ExportSettings& settings, QString* error) {
  std::string problem;
  std::string name;
  MarshalString(settings.target, name);
  QImage image;
  std::vector<std::uint8_t> rgba;
  try {
    image = Render_Image(settings.size);
    Image_To_Rgba(image, rgba);
  } catch (const std::bad_alloc&) {
    image = QImage();
    problem = name + ": not enough memory for a " + std::to_string(settings.size.width()) + " x " +
              std::to_string(settings.size.height()) + " picture";
  }
  if (problem.empty() && image.isNull()) problem = name + ": the frame could not be drawn";
  if (problem.empty() && agim::write_png_rgb(name, image.width(), image.height(), rgba, &problem)) {
    Show_Status(QString("Saved %1 (%2 x %3)").arg(settings.target).arg(image.width()).arg(image.height()));
    return true;
  }
  const QString message = QString::fromLocal8Bit(problem.c_str());
  Show_Status(message);
  if (error) *error = message;
  return false;
}

void Form1::ExportMorph_buttonItem_Click() {
  ExportSettingsDialog dialog(ExportSettingsDialog::Kind::Morph, View_Frame_Size(ulbrelixControl1), this);
  if (dialog.exec() != QDialog::Accepted) return;
  QString error;
  if (!exportMorph_Dialog_Ok(dialog.Settings(), &error)) QMessageBox::warning(this, "Export morph", error);
}

bool Form1::exportMorph_Dialog_Ok(const ExportSettings& settings, QString* error) {
  auto fail = [&](const QString& message) {
    Show_Status(message);
    if (error) *error = message;
    return false;
  };
  if (export_job_ && export_job_->Running()) return fail("An export is already running");
  if (Is_Loading()) return fail("Files are still loading; export the morph when they are in");
  // One cycle: a stage for every model the engine shows (a rejected file has no stage), back to
  // the state it started from.
  int stages = 0;
  for (std::size_t k = 0; k < sequencer.AGIM_Model_Set.size(); ++k)
    stages += sequencer.Has_Patches(static_cast<int>(k));
  if (stages == 0) return fail("Open a model sequence before exporting the morph");
  ExportSettings resolved = settings;
  if (resolved.size.isEmpty()) resolved.size = View_Frame_Size(ulbrelixControl1);
  const int frames = resolved.cycles * agim::kStageSteps * stages;

  const bool turning = Rotate_timer->isActive();
  if (!export_job_) {
    export_job_ = new MorphExportJob([this](QSize size) { return Render_Image(size, true); },
                                     [this] {
                                       if (sequencer.AGIM_Model_Set.size() >= 2 && sequencer.Tick())
                                         Sync_Timeline();
                                       if (export_resume_rotate_) r_time = agim::Next_Turntable_Angle(r_time);
                                     },
                                     this);
    export_job_->setObjectName("Export_Job");
  }
  // The timers pause so that only the export moves the morph and the turntable.
  // Whole cycles wrap from the last model to the first, whatever the loop box says.
  export_resume_play_ = sequencer.Is_Playing();
  export_resume_rotate_ = turning;
  export_resume_loop_ = sequencer.Loop();
  sequencer.Stop();
  Rotate_timer->stop();
  sequencer.Set_Loop(true);
  QString problem;
  if (!export_job_->Start(resolved, frames, &problem)) {
    sequencer.Set_Loop(export_resume_loop_);
    if (export_resume_play_) sequencer.Play();
    if (export_resume_rotate_) Rotate_timer->start();
    return fail(problem);
  }

  export_progress_ = new QProgressDialog(
      QString("Exporting %1 frames to %2").arg(frames).arg(resolved.target), "Cancel", 0, frames, this);
  export_progress_->setObjectName("Export_Progress");
  export_progress_->setWindowTitle("Export morph");
  export_progress_->setWindowModality(Qt::WindowModal);
  export_progress_->setMinimumDuration(0);
  export_progress_->setAutoClose(false);
  export_progress_->setAutoReset(false);
  export_progress_->setValue(0);
  QProgressDialog* progress = export_progress_;
  connect(progress, &QProgressDialog::canceled, export_job_, &MorphExportJob::Cancel);
  connect(export_job_, &MorphExportJob::Progress, progress,
          [progress](int done, int) { progress->setValue(done); });
  connect(export_job_, &MorphExportJob::Finished, progress, [this, progress](bool, const QString& message) {
    disconnect(export_job_, nullptr, progress, nullptr);
    progress->hide();
    progress->deleteLater();
    if (export_progress_ == progress) export_progress_ = nullptr;
    sequencer.Set_Loop(export_resume_loop_);
    if (export_resume_play_) sequencer.Play();
    if (export_resume_rotate_) Rotate_timer->start();
    Show_Status(message);
    ulbrelixControl1->update();
  });
  progress->show();
  return true;
}

}  // namespace Tessavine
