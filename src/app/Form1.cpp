#include "app/Form1.h"

#include <GL/gl.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFramebufferObjectFormat>
#include <QPixmap>
#include <QProgressDialog>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/ButtonPictures.h"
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
}

Form1::~Form1() {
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
  setCentralWidget(central);
  statusBar()->setObjectName("statusLine");

  Morph_timer = new QTimer(this);
  Morph_timer->setObjectName("Morph_timer");
  Morph_timer->setInterval(agim::kMorphIntervalMs);
  Rotate_timer = new QTimer(this);
  Rotate_timer->setObjectName("Rotate_timer");
  Rotate_timer->setInterval(agim::kRotateIntervalMs);

  openAGIM_FileDialog = new QFileDialog(this, "Open");
  openAGIM_FileDialog->setObjectName("openAGIM_FileDialog");
  openAGIM_FileDialog->setFileMode(QFileDialog::ExistingFiles);
  openAGIM_FileDialog->selectFile("openAGIM_FileDialog");
  openViewPort_FileDialog = new QFileDialog(this, "Open");
  openViewPort_FileDialog->setObjectName("openViewPort_FileDialog");
  openViewPort_FileDialog->setFileMode(QFileDialog::ExistingFile);
  openViewPort_FileDialog->selectFile("openFileDialog1");
  saveViewPort_FileDialog = new QFileDialog(this, "Save As");
  saveViewPort_FileDialog->setObjectName("saveViewPort_FileDialog");
  saveViewPort_FileDialog->setAcceptMode(QFileDialog::AcceptSave);
  saveViewPort_FileDialog->setFileMode(QFileDialog::AnyFile);

  // Events.
  connect(OpenAGIM_buttonItem, &QAction::triggered, this, [this] { OpenAGIM_buttonItem_Click(); });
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
  connect(Colour_Choice, &QComboBox::currentIndexChanged, this, [this] { Colour_Choice_Changed(); });
  connect(Detail_Coarser, &QToolButton::clicked, this, [this] { Detail_Coarser_Click(); });
  connect(Detail_Finer, &QToolButton::clicked, this, [this] { Detail_Finer_Click(); });
  connect(Focus_BT, &QToolButton::clicked, this, [this] { Focus_BT_Click(); });
  connect(ulbrelixControl1, &Brelix::UlBrelixControl::Paint, this, [this] { ulbrelixControl1_Paint(); });
  connect(ulbrelixControl1, &Brelix::UlBrelixControl::Load, this, [this] { ulbrelixControl1_Load(); });
  connect(ulbrelixControl1, &Brelix::UlBrelixControl::Resize, this, [this] { ulbrelixControl1_Resize(); });

  resize(1013, 834);
}

void Form1::Show_Status(const QString& text) { statusBar()->showMessage(text); }

void Form1::OpenAGIM_buttonItem_Click() {
  if (openAGIM_FileDialog->exec() == QDialog::Accepted)
    openAGIM_FileDialog_FileOk(openAGIM_FileDialog->selectedFiles());
}

void Form1::openAGIM_FileDialog_FileOk(const QStringList& names) {
  std::vector<std::string> narrow;
  narrow.reserve(static_cast<std::size_t>(names.size()));
  for (const QString& name : names) {
    std::string s;
    MarshalString(name, s);
    narrow.push_back(std::move(s));
  }
  // Loading uploads buffers: the viewer's context must be current.
  const bool has_context = ulbrelixControl1->context() != nullptr;
  if (has_context) ulbrelixControl1->makeCurrent();
  const std::vector<std::string> errors = sequencer.Open_Files(narrow);
  if (has_context) ulbrelixControl1->doneCurrent();

  QStringList status;
  for (const std::string& e : errors) status << QString::fromLocal8Bit(e.c_str());
  if (!layout_notice_shown_) {
    const std::string layout = sequencer.Layout_Difference();
    if (!layout.empty()) {
      status << QString::fromLocal8Bit(layout.c_str());
      layout_notice_shown_ = true;
    }
  }
  if (status.isEmpty())
    status << QString("Opened %1 file(s); %2 model(s) in the sequence")
                  .arg(names.size())
                  .arg(sequencer.AGIM_Model_Set.size());
  Show_Status(status.join("  |  "));

  // A newcomer sees the model: the first opening that brings patches frames it.
  if (!framed_ && sequencer.Morph_instance->Get_Current_AGIM().element_count > 0) {
    framed_ = true;
    View_All_Click();
  }
}

void Form1::buttonItem14_Click() { sequencer.Play(); }

void Form1::stop_buttonItem_Click() { sequencer.Stop(); }

void Form1::Morph_timer_Tick() { sequencer.Tick(); }

void Form1::ulbrelixControl1_Paint() {
  const AGIM& m = sequencer.Morph_instance->Get_Current_AGIM();
  // The samples move with every blend step (the weight changes) and with every new stage or
  // working model: any of them changing makes the scene refresh its prepared surface.
  const double weight = sequencer.Morph_instance->Get_Blend_Weight();
  std::uint64_t version = 0;
  std::memcpy(&version, &weight, sizeof version);
  version ^= static_cast<std::uint64_t>(sequencer.current_model_id) * 0x9E3779B97F4A7C15ull;
  if (!m.elements.empty())
    version ^= reinterpret_cast<std::uintptr_t>(m.elements.front().position_grid.data());
  agim::SceneOptions options;
  options.r_time = r_time;
  options.wireframe = Wire_frame_CheckBT->isChecked();
  options.crack_free = Crack_Free();
  options.colour = Colour_Mode();
  options.use_buffers = use_buffer_objects;
  agim::Scene& scene = ulbrelixControl1->Scene();
  scene.Draw_Model(m, version, options);
  if (focus_overlay_ && !m.elements.empty())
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
  const agim::BoundingSphere sphere =
      agim::Model_Bounding_Sphere(sequencer.Morph_instance->Get_Current_AGIM());
  const int h = std::max(1, ulbrelixControl1->height());
  ulbrelixControl1->Camera().View_All(sphere, static_cast<double>(ulbrelixControl1->width()) / h);
  ulbrelixControl1->update();
}

void Form1::Reset_View_Click() {
  r_time = 0.0f;
  const agim::BoundingSphere sphere =
      agim::Model_Bounding_Sphere(sequencer.Morph_instance->Get_Current_AGIM());
  const int h = std::max(1, ulbrelixControl1->height());
  ulbrelixControl1->Camera().Reset_View(sphere, static_cast<double>(ulbrelixControl1->width()) / h);
  ulbrelixControl1->update();
}

void Form1::Set_Crack_Free(bool on) {
  Crack_Free_CheckBT->setChecked(on);
  ulbrelixControl1->update();
}

bool Form1::Crack_Free() const { return Crack_Free_CheckBT->isChecked(); }

void Form1::Set_Colour_Mode(agim::ColourMode mode) {
  const int index = Colour_Choice->findData(static_cast<int>(mode));
  if (index >= 0) Colour_Choice->setCurrentIndex(index);
}

agim::ColourMode Form1::Colour_Mode() const {
  return static_cast<agim::ColourMode>(Colour_Choice->currentData().toInt());
}

void Form1::Crack_Free_CheckBT_Click() { ulbrelixControl1->update(); }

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
  for (const AGIM_element& e : sequencer.Morph_instance->Get_Current_AGIM().elements)
    if (e.level >= 1 && e.level <= agim::kMaxStorageLevel) present |= 1u << e.level;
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
  const QImage image = Render_Image(settings.size);
  std::string problem;
  std::vector<std::uint8_t> rgba;
  Image_To_Rgba(image, rgba);
  std::string name;
  MarshalString(settings.target, name);
  if (image.isNull()) {
    problem = name + ": the frame could not be drawn";
  } else if (agim::write_png_rgb(name, image.width(), image.height(), rgba, &problem)) {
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
  if (sequencer.AGIM_Model_Set.empty()) return fail("Open a model sequence before exporting the morph");
  ExportSettings resolved = settings;
  if (resolved.size.isEmpty()) resolved.size = View_Frame_Size(ulbrelixControl1);
  // One cycle: a stage of 17 steps for every model, back to the state it started from.
  const int frames = resolved.cycles * agim::kStageSteps * static_cast<int>(sequencer.AGIM_Model_Set.size());

  const bool turning = Rotate_timer->isActive();
  if (!export_job_) {
    export_job_ = new MorphExportJob([this](QSize size) { return Render_Image(size, true); },
                                     [this] {
                                       if (sequencer.AGIM_Model_Set.size() >= 2) sequencer.Tick();
                                       if (export_resume_rotate_) r_time = agim::Next_Turntable_Angle(r_time);
                                     },
                                     this);
    export_job_->setObjectName("Export_Job");
  }
  // The timers pause so that only the export moves the morph and the turntable.
  export_resume_play_ = sequencer.Is_Playing();
  export_resume_rotate_ = turning;
  sequencer.Stop();
  Rotate_timer->stop();
  QString problem;
  if (!export_job_->Start(resolved, frames, &problem)) {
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
    if (export_resume_play_) sequencer.Play();
    if (export_resume_rotate_) Rotate_timer->start();
    Show_Status(message);
    ulbrelixControl1->update();
  });
  progress->show();
  return true;
}

}  // namespace Tessavine
