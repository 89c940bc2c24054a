// Form1: the viewer's main window. It owns the morph sequencer and the embedded viewer, builds
// the ribbon stand-in (the play and render commands), the file menu and the status line, and
// turns their events into calls on the parts that do the work: playback and the timeline,
// loading, exports, the display mode, detail, and the status line.
#pragma once

#include <QMainWindow>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/MorphExport.h"
#include "morph/MorphSequencer.h"
#include "morph/StageIndicator.h"
#include "render/BoundingSphere.h"
#include "render/LiveSurface.h"

class QAction;
class QCheckBox;
class QDragEnterEvent;
class QDropEvent;
class QFileDialog;
class QGroupBox;
class QMenu;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace Brelix {
class UlBrelixControl;
}

namespace Tessavine {

// Converts a window string to a narrow string in the local 8-bit encoding.
void MarshalString(const QString& s, std::string& os);

struct ViewerOptions;
class DetailControl;
class DisplayControl;
class ExportControl;
class LoadControl;
class PlaybackControl;
class SequencePanel;
class StatusLine;
class ViewControl;

// The main window. Controls carry their designer names as object names; each handler is named
// after the control and event that call it and is a call into the part that does the work.
class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

  MorphSequencer sequencer;        // the model set, the sequence index and the morph engine
  bool use_buffer_objects = true;  // draw from buffer objects when the context has them
  float r_time = 0.0f;             // turntable angle in degrees, 0 .. 357 in steps of 3

  // --- Handlers -----------------------------------------------------------------------
  void OpenAGIM_buttonItem_Click();  // shows the open-models dialog
  // Starts loading the named files as the next models of the sequence (in the background; the
  // opening joins the set when its last file is in). The first opening that brings patches
  // frames the model.
  void openAGIM_FileDialog_FileOk(const QStringList& names);
  void buttonItem7_Click();         // "&Close": cancels loading, clears the sequence
  void Load_Cancel_BT_Click();      // cancels loading: the set stays as it was
  void Step_BT_Click();             // one morph step while stopped
  void Indicator_timer_Tick();      // refreshes the stage indicator
  void buttonItem14_Click();        // play: the morph timer runs
  void stop_buttonItem_Click();     // stop: the morph timer stops
  void Morph_timer_Tick();          // one morph step, a stage advance at its end, a repaint
  void ulbrelixControl1_Paint();    // turntable transform and the current working model
  void ulbrelixControl1_Load();     // nothing
  void ulbrelixControl1_Resize();   // nothing
  void Wire_frame_CheckBT_Click();  // repaints with or without the wireframe
  void Read_ViewPortBT_Click();     // shows the read-viewport dialog
  void openViewPort_FileDialog_FileOk(const QString& name);  // reads a camera file, repaints
  void Save_ViewPortBT_Click();                              // shows the save-viewport dialog
  void saveViewPort_FileDialog_FileOk(const QString& name);  // writes a camera file, repaints
  void Rotate_Click();                                       // starts or stops the turntable
  void Rotate_timer_Tick();  // turntable 3 degrees on, wrapping at 360 to 0; repaints
  void View_All_Click();     // frames the current working model's bounding sphere
  void Reset_View_Click();   // front view, turntable angle 0, framed as View all
  // The bounding sphere of the model shown (empty while nothing is shown).
  agim::BoundingSphere Shown_Sphere() const;
  void Detail_Coarser_Click();  // LOD_Change 2.5 below the model's reference
  void Detail_Finer_Click();    // LOD_Change 2.5 above the model's reference
  void Focus_BT_Click();        // Viewport_Test with the window's camera; shows the focus rectangle
  void Detail_Reset_Click();    // every patch at the level its file gave it (D)
  bool Focus_Shown() const;     // the focus rectangle is outlined over the view
  QRectF Focus_Rect() const;    // the focus rectangle, frame pixels from the bottom left

  // Display mode, as the "Crack_Free" box and the colour choice set it (the command line too).
  void Set_Crack_Free(bool on);
  bool Crack_Free() const;
  void Set_Colour_Mode(agim::ColourMode mode);
  agim::ColourMode Colour_Mode() const;
  // Adaptive drawing, as the "Adaptive" box and the pixel error set it: applies with
  // "Crack_Free" only. While it applies, the sequencer defers its blend to the drawing.
  void Set_Adaptive(bool on);
  bool Adaptive() const;  // the box is checked and the drawing is crack-free
  void Set_Pixel_Error(double pixels);
  double Pixel_Error() const;
  // Triangles the last paint drew (quads count two; crack-free: strips and zipper triangles),
  // and of them the zipper triangles.
  long long Triangles_Drawn() const { return triangles_drawn_; }
  int Zipper_Triangles() const { return zipper_triangles_; }

  void SaveImage_buttonItem_Click();  // asks for a PNG file and a size, saves the current frame
  // Saves the frame shown (at the view's size, or at `settings.size` drawn offscreen with the
  // same camera and mode) as a PNG; false with a message naming the file in `error`.
  bool saveImage_Dialog_Ok(const ExportSettings& settings, QString* error);
  void ExportMorph_buttonItem_Click();  // asks for the export settings and runs the export
  // Starts writing `settings.cycles` whole cycles of the morph from the current state, with the
  // current mode, camera and turntable, one frame per event-loop turn behind a progress dialog
  // that can cancel; the morph and the turntable pause meanwhile and resume after. False with
  // a message naming the target in `error` when it cannot start. A .glb target is written at
  // once: the morph as glTF (Write_Morph_Glb), at the levels, colours, view and turntable shown.
  bool exportMorph_Dialog_Ok(const ExportSettings& settings, QString* error);
  // The current frame drawn at `size` (empty: the view's size): the view's own picture, or with
  // `offscreen` (and at any other size) a frame drawn into a framebuffer of that size.
  QImage Render_Image(QSize size, bool offscreen = false);
  MorphExportJob* Export_Job() const;  // the running or last export

  Brelix::UlBrelixControl* Viewer() const { return ulbrelixControl1; }  // the viewer control

  // Applies the command line's playing choices (speed, once) and hands the scene's choices
  // (crack-free, colouring) to the scene controls.
  void Apply_Options(const ViewerOptions& options);

  bool Is_Loading() const;
  // Processes events until no load is under way or queued; false on timeout.
  bool Wait_For_Load(int timeout_ms = 60000);
  QString Status_Message() const;  // the message beside the stage indicator
  QString Indicator_Text() const;  // the stage indicator as shown
  void Update_Indicator();         // rebuilds the stage indicator and the timeline now

  // The sequence panel's edits: the models at `positions` leave the sequence (their buffers
  // freed); the model at `from` moves to `to`. Neither while files load or an export runs
  // (false then, with a message).
  bool Remove_Models(std::vector<int> positions);
  bool Move_Model(int from, int to);
  SequencePanel* Sequence_Panel() const { return sequence_; }
  // The longest time between two paints of the viewer since the last reset, milliseconds.
  // Every opening resets it when its load starts.
  double Longest_Paint_Gap_Ms() const { return longest_gap_ms_; }
  void Reset_Paint_Gap();

 signals:
  // A paint drew a different number of triangles than the one before.
  void Triangles_Changed(long long triangles);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The layout, built once by InitializeComponent (Form1Layout.cpp).
  void InitializeComponent();
  QGroupBox* Build_Play_Group();
  QGroupBox* Build_Render_Group();
  void Build_Ribbon(QWidget* central);
  void Build_File_Menu();
  void Build_Viewer(QWidget* central);
  void Build_Components();
  void Wire_Events();
  void Wire_Keys();
  void Describe_Controls();

  void Show_Status(const QString& text);  // puts a message in the status line
  void Update_Level_Legend();             // the legend lists the levels the model shows
  void Refresh_Sequence_Panel();          // the panel lists the sequence as it is now
  bool Can_Edit_Sequence();               // no load or export under way (a message if not)
  void Sync_Adaptive();                   // the sequencer's blend and the controls follow the adaptive choice

  // The parts of the window (see their headers).
  StatusLine* status_ = nullptr;
  PlaybackControl* playback_ = nullptr;
  LoadControl* loading_ = nullptr;
  ExportControl* exports_ = nullptr;
  DisplayControl* display_ = nullptr;
  DetailControl* detail_ = nullptr;
  ViewControl* views_ = nullptr;
  SequencePanel* sequence_ = nullptr;

  QTabWidget* ribbonControl1 = nullptr;
  QWidget* ribbonTabItem1 = nullptr;  // "PlayControl_Tab"
  QWidget* ribbonTabItem2 = nullptr;  // "Render_Control"
  QWidget* ribbonPanel1 = nullptr;
  QWidget* ribbonPanel2 = nullptr;
  QGroupBox* ribbonBar1 = nullptr;  // "Morph Control Panel"
  QGroupBox* ribbonBar2 = nullptr;  // render commands
  QToolButton* play_buttonitem = nullptr;
  QToolButton* stop_buttonItem = nullptr;
  QCheckBox* Wire_frame_CheckBT = nullptr;
  QToolButton* Read_ViewPortBT = nullptr;
  QToolButton* Save_ViewPortBT = nullptr;
  QToolButton* Rotate = nullptr;
  QToolButton* ViewAll_BT = nullptr;
  QToolButton* ResetView_BT = nullptr;
  QToolButton* office2007StartButton1 = nullptr;  // "&File"
  QMenu* itemContainer1 = nullptr;                // the file menu
  QAction* OpenAGIM_buttonItem = nullptr;
  QAction* SaveImage_buttonItem = nullptr;    // "Save image..."
  QAction* ExportMorph_buttonItem = nullptr;  // "Export morph..."
  QAction* buttonItem7 = nullptr;             // "&Close": clears the sequence
  QAction* buttonItem12 = nullptr;            // "Opt&ions": inert
  QAction* buttonItem13 = nullptr;            // "E&xit": closes the window
  QWidget* panelDockContainer1 = nullptr;
  Brelix::UlBrelixControl* ulbrelixControl1 = nullptr;
  QTimer* Morph_timer = nullptr;      // 50 ms
  QTimer* Rotate_timer = nullptr;     // 70 ms
  QTimer* Indicator_timer = nullptr;  // refreshes the indicator (frame rate) while idle
  QFileDialog* openAGIM_FileDialog = nullptr;
  QFileDialog* openViewPort_FileDialog = nullptr;
  QFileDialog* saveViewPort_FileDialog = nullptr;

  bool framed_ = false;  // the first opening with patches framed the view
  long long triangles_drawn_ = 0;
  int zipper_triangles_ = 0;
  long long patches_drawn_ = -1;     // adaptive: patches the last paint drew (-1: count the model's)
  double pixel_error_drawn_ = -1.0;  // adaptive: the largest error on screen in the last paint

  agim::FrameRateMeter frame_rate_;
  std::chrono::steady_clock::time_point last_paint_{};
  double longest_gap_ms_ = 0.0;
};

}  // namespace Tessavine
