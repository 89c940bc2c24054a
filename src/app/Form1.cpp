#include "app/Form1.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <string>

#include "app/CommandLine.h"
#include "app/DetailControl.h"
#include "app/DisplayControl.h"
#include "app/ExportControl.h"
#include "app/LoadControl.h"
#include "app/PlaybackControl.h"
#include "app/SequencePanel.h"
#include "app/StatusLine.h"
#include "app/UlBrelixControl.h"
#include "app/ViewControl.h"
#include "model/SystemConstants.h"
#include "render/BoundingSphere.h"
#include "render/Scene.h"

namespace Tessavine {

void MarshalString(const QString& s, std::string& os) { os = s.toLocal8Bit().toStdString(); }

namespace {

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
  delete loading_;
  loading_ = nullptr;
  // The viewer's buffers belong to its context: release the models while it is current.
  if (ulbrelixControl1->context() != nullptr) ulbrelixControl1->makeCurrent();
}

void Form1::Show_Status(const QString& text) { status_->Show_Message(text); }

QString Form1::Status_Message() const { return status_->Message(); }

QString Form1::Indicator_Text() const { return status_->Indicator(); }

// --- Opening and closing ---------------------------------------------------------------

void Form1::OpenAGIM_buttonItem_Click() {
  if (openAGIM_FileDialog->exec() == QDialog::Accepted)
    openAGIM_FileDialog_FileOk(openAGIM_FileDialog->selectedFiles());
}

void Form1::openAGIM_FileDialog_FileOk(const QStringList& names) {
  if (names.isEmpty()) return;
  // The next dialog opens where these files are, for the rest of the session.
  openAGIM_FileDialog->setDirectory(QFileInfo(names.last()).absolutePath());
  loading_->Open(names);
}

bool Form1::Is_Loading() const { return loading_->Is_Loading(); }

bool Form1::Wait_For_Load(int timeout_ms) { return loading_->Wait(timeout_ms); }

void Form1::Load_Cancel_BT_Click() {
  if (!Is_Loading()) return;
  loading_->Cancel();
  if (sequencer.AGIM_Model_Set.empty()) framed_ = false;  // the next opening frames its model again
  Show_Status("Loading cancelled; the sequence is as it was");
  Update_Indicator();
}

void Form1::buttonItem7_Click() {
  loading_->Cancel();
  loading_->With_Viewer_Context([this] { sequencer.Close(); });
  framed_ = false;
  Show_Status("Closed the sequence");
  Update_Indicator();
  Refresh_Sequence_Panel();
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

// --- Playing ------------------------------------------------------------------------------

void Form1::buttonItem14_Click() { playback_->Play(); }

void Form1::stop_buttonItem_Click() { playback_->Pause(); }

void Form1::Morph_timer_Tick() { playback_->Tick(); }

void Form1::Step_BT_Click() { playback_->Step(); }

void Form1::Indicator_timer_Tick() {
  Update_Indicator();
  Refresh_Sequence_Panel();
}

void Form1::Refresh_Sequence_Panel() {
  sequence_->Set_Editable(!Is_Loading() && !exports_->Running());
  sequence_->Refresh(loading_->Pending());
}

bool Form1::Can_Edit_Sequence() {
  if (!Is_Loading() && !exports_->Running()) return true;
  Show_Status(Is_Loading() ? "The sequence can change once its files are in (or the loading is cancelled)"
                           : "The sequence can change once the export is done");
  return false;
}

bool Form1::Remove_Models(std::vector<int> positions) {
  if (positions.empty() || !Can_Edit_Sequence()) return false;
  // From the last, so the positions before it stay.
  std::sort(positions.begin(), positions.end(), std::greater<>());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  QStringList names;
  loading_->With_Viewer_Context([&] {
    for (int p : positions) {
      if (p < 0 || p >= static_cast<int>(sequencer.AGIM_Model_Set.size())) continue;
      names.prepend(
          QFileInfo(QString::fromLocal8Bit(sequencer.Model_Name(static_cast<std::size_t>(p)).c_str()))
              .fileName());
      sequencer.Remove_Model(p);  // its buffers go with it, the context current
    }
  });
  if (names.isEmpty()) return false;
  if (sequencer.AGIM_Model_Set.empty()) framed_ = false;  // the next opening frames its model again
  Show_Status(names.size() == 1 ? QString("Removed \"%1\" from the sequence").arg(names.front())
                                : QString("Removed %1 models from the sequence").arg(names.size()));
  Update_Indicator();
  Refresh_Sequence_Panel();
  return true;
}

bool Form1::Move_Model(int from, int to) {
  if (!Can_Edit_Sequence() || !sequencer.Move_Model(from, to)) return false;
  Update_Indicator();
  Refresh_Sequence_Panel();
  return true;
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
  status_->Set_Indicator(agim::Stage_Indicator_Fields(sequencer, fps, drawn),
                         QString::fromStdString(agim::Stage_Indicator_Text(sequencer, fps, drawn)));
  status_->Set_State(QString::fromStdString(agim::Play_State_Text(sequencer)));
  status_->Set_Turntable(Rotate_timer->isActive());
  // The buttons show what they switch: play pressed while playing, pause while paused, Rotate
  // while the turntable turns.
  const bool playing = sequencer.Is_Playing();
  play_buttonitem->setChecked(playing);
  stop_buttonItem->setChecked(!playing && sequencer.Stage_From() >= 0);
  Rotate->setChecked(Rotate_timer->isActive());
  playback_->Sync_Timeline();
}

void Form1::Reset_Paint_Gap() {
  longest_gap_ms_ = 0.0;
  last_paint_ = std::chrono::steady_clock::now();
}

void Form1::Apply_Options(const ViewerOptions& options) {
  playback_->Apply(options.speed, options.once);
  display_->Apply(options.crack_free, options.adaptive, options.pixel_error, options.colour);
}

// --- Painting -----------------------------------------------------------------------------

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
  if (!Adaptive() && detail_->Focus_Shown() && !m.elements.empty()) {
    const QRectF focus = detail_->Focus_Rect();
    agim::Scene::Draw_Focus_Overlay(static_cast<float>(focus.left()), static_cast<float>(focus.top()),
                                    static_cast<float>(focus.right()), static_cast<float>(focus.bottom()),
                                    ulbrelixControl1->Frame_Width(), ulbrelixControl1->Frame_Height());
  }
  zipper_triangles_ = scene.Zipper_Triangles();
  if (scene.Triangles_Drawn() != triangles_drawn_) {
    triangles_drawn_ = scene.Triangles_Drawn();
    emit Triangles_Changed(triangles_drawn_);
  }
  if (options.colour == agim::ColourMode::Level) Update_Level_Legend();
}

void Form1::Update_Level_Legend() {
  // Every level the picture shows: the levels the adaptive drawing chose, or the working
  // model's own.
  unsigned present = 0;
  if (Adaptive()) {
    for (const int level : ulbrelixControl1->Scene().Adaptive().Levels())
      if (level >= 1 && level <= agim::kMaxStorageLevel) present |= 1u << level;
  } else {
    for (const AGIM_element& e : sequencer.Morph_instance->Get_Current_AGIM().elements)
      if (e.level >= 1 && e.level <= agim::kMaxStorageLevel) present |= 1u << e.level;
  }
  display_->Show_Levels(present);
}

void Form1::ulbrelixControl1_Load() {}

void Form1::ulbrelixControl1_Resize() {}

void Form1::Wire_frame_CheckBT_Click() { ulbrelixControl1->update(); }

// --- Camera files and the turntable --------------------------------------------------------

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
  views_->Set_Orthographic(ulbrelixControl1->Camera().orthographic);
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
  Update_Indicator();
}

void Form1::Rotate_timer_Tick() {
  r_time = agim::Next_Turntable_Angle(r_time);
  ulbrelixControl1->update();
}

agim::BoundingSphere Form1::Shown_Sphere() const {
  const AGIM* shown = sequencer.Shown_Model();
  return shown != nullptr ? agim::Model_Bounding_Sphere(*shown) : agim::BoundingSphere{};
}

void Form1::View_All_Click() {
  const int h = std::max(1, ulbrelixControl1->height());
  ulbrelixControl1->Camera().View_All(Shown_Sphere(), static_cast<double>(ulbrelixControl1->width()) / h);
  ulbrelixControl1->update();
}

void Form1::Reset_View_Click() {
  r_time = 0.0f;
  const int h = std::max(1, ulbrelixControl1->height());
  ulbrelixControl1->Camera().Reset_View(Shown_Sphere(), static_cast<double>(ulbrelixControl1->width()) / h);
  ulbrelixControl1->update();
}

// --- Display mode and detail ---------------------------------------------------------------

void Form1::Set_Crack_Free(bool on) { display_->Set_Crack_Free(on); }

bool Form1::Crack_Free() const { return display_->Crack_Free(); }

void Form1::Set_Adaptive(bool on) { display_->Set_Adaptive(on); }

bool Form1::Adaptive() const { return display_->Adaptive(); }

void Form1::Set_Pixel_Error(double pixels) { display_->Set_Pixel_Error(pixels); }

double Form1::Pixel_Error() const { return display_->Pixel_Error(); }

void Form1::Set_Colour_Mode(agim::ColourMode mode) { display_->Set_Colour_Mode(mode); }

agim::ColourMode Form1::Colour_Mode() const { return display_->Colour_Mode(); }

void Form1::Sync_Adaptive() {
  const bool on = Adaptive();
  // The working models are not needed while the drawing blends the loaded models; they come
  // back (from the blend reached) when the levels are the models' own again.
  sequencer.Set_Deferred_Blend(on);
  display_->Sync_Boxes();
  // The level commands change the models' own levels: for the drawing that uses them.
  detail_->Set_Enabled(!on);
  Update_Indicator();
}

void Form1::Detail_Coarser_Click() { detail_->Coarser(); }

void Form1::Detail_Finer_Click() { detail_->Finer(); }

void Form1::Focus_BT_Click() { detail_->Focus(); }

void Form1::Detail_Reset_Click() { detail_->Reset(); }

bool Form1::Focus_Shown() const { return detail_->Focus_Shown(); }

QRectF Form1::Focus_Rect() const { return detail_->Focus_Rect(); }

// --- Pictures and clips --------------------------------------------------------------------

QImage Form1::Render_Image(QSize size, bool offscreen) { return exports_->Render_Image(size, offscreen); }

void Form1::SaveImage_buttonItem_Click() { exports_->Save_Image_Clicked(); }

bool Form1::saveImage_Dialog_Ok(const ExportSettings& settings, QString* error) {
  return exports_->Save_Image(settings, error);
}

void Form1::ExportMorph_buttonItem_Click() { exports_->Export_Morph_Clicked(); }

bool Form1::exportMorph_Dialog_Ok(const ExportSettings& settings, QString* error) {
  return exports_->Export_Morph(settings, error);
}

MorphExportJob* Form1::Export_Job() const { return exports_->Job(); }

}  // namespace Tessavine
