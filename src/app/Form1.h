// Form1: the viewer's main window. A ribbon stand-in with the play and render commands, the
// file menu, the embedded viewer, the status line, and the morph sequencer it drives.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MorphExport.h"
#include "model/SystemConstants.h"
#include "morph/ModelLoader.h"
#include "morph/MorphSequencer.h"
#include "morph/StageIndicator.h"
#include "render/LiveSurface.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QFileDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QProgressDialog;
class QSlider;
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

// The main window. Controls carry their designer names as object names; each handler is named
// after the control and event that call it and delegates the model work to the sequencer.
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
  // Starts loading the named files as the next models of the sequence: worker threads read
  // and prepare them while the window keeps painting and playing; each is uploaded here in
  // the list's order, and the whole list joins the set when the last is in (an opening made
  // while another loads waits for it). Then shows load errors, the rejected count and a first
  // layout difference in the status line and frames the model after the first opening that
  // brings patches.
  void openAGIM_FileDialog_FileOk(const QStringList& names);
  void buttonItem7_Click();                   // "&Close": cancels loading, clears the sequence
  void Load_Cancel_BT_Click();                // cancels loading: the set stays as it was
  void Load_timer_Tick();                     // uploads prepared models, finishes a load
  void Step_BT_Click();                       // one morph step while stopped
  void Timeline_Slider_Moved(int position);   // the model at the position becomes current
  void Speed_Box_ValueChanged(double speed);  // scales the morph timer's interval
  void Loop_CheckBT_Click();                  // loop, or play once to the last model
  void Indicator_timer_Tick();                // refreshes the stage indicator
  void Crack_Free_Shortcut();                 // key C: toggles the "Crack_Free" check box
  void buttonItem14_Click();                  // play: the morph timer runs
  void stop_buttonItem_Click();               // stop: the morph timer stops
  void Morph_timer_Tick();                    // one morph step, a stage advance at its end, a repaint
  void ulbrelixControl1_Paint();              // turntable transform and the current working model
  void ulbrelixControl1_Load();               // nothing
  void ulbrelixControl1_Resize();             // nothing
  void Wire_frame_CheckBT_Click();            // repaints with or without the wireframe
  void Read_ViewPortBT_Click();               // shows the read-viewport dialog
  void openViewPort_FileDialog_FileOk(const QString& name);  // reads a camera file, repaints
  void Save_ViewPortBT_Click();                              // shows the save-viewport dialog
  void saveViewPort_FileDialog_FileOk(const QString& name);  // writes a camera file, repaints
  void Rotate_Click();                                       // starts or stops the turntable
  void Rotate_timer_Tick();         // turntable 3 degrees on, wrapping at 360 to 0; repaints
  void View_All_Click();            // frames the current working model's bounding sphere
  void Reset_View_Click();          // front view, turntable angle 0, framed as View all
  void Crack_Free_CheckBT_Click();  // repaints crack-free (strips and zipper triangles) or not
  void Adaptive_CheckBT_Click();    // levels chosen for the view every frame, or the model's own
  void Pixel_Error_Changed();       // repaints with the new largest error on screen
  void Colour_Choice_Changed();     // repaints in the chosen colouring; shows the level legend
  void Detail_Coarser_Click();      // LOD_Change 2.5 below the model's reference
  void Detail_Finer_Click();        // LOD_Change 2.5 above the model's reference
  void Focus_BT_Click();            // Viewport_Test with the window's camera; shows the focus rectangle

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
  // a message naming the target in `error` when it cannot start.
  bool exportMorph_Dialog_Ok(const ExportSettings& settings, QString* error);
  // The current frame drawn at `size` (empty: the view's size): the view's own picture, or with
  // `offscreen` (and at any other size) a frame drawn into a framebuffer of that size.
  QImage Render_Image(QSize size, bool offscreen = false);
  MorphExportJob* Export_Job() const { return export_job_; }  // the running or last export

  Brelix::UlBrelixControl* Viewer() const { return ulbrelixControl1; }  // the viewer control

  // Applies the command line's playing choices (speed, once) and hands the scene's choices
  // (crack-free, colouring) to the scene controls.
  void Apply_Options(const ViewerOptions& options);

  bool Is_Loading() const { return loader_ != nullptr || !queued_loads_.isEmpty(); }
  // Processes events until no load is under way or queued; false on timeout.
  bool Wait_For_Load(int timeout_ms = 60000);
  QString Status_Message() const;  // the message beside the stage indicator
  QString Indicator_Text() const;  // the stage indicator as shown
  void Update_Indicator();         // rebuilds the stage indicator and the timeline now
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
  void InitializeComponent();             // builds the controls and wires their events
  void Show_Status(const QString& text);  // puts a message beside the stage indicator
  void Update_Level_Legend();             // the legend lists the levels the model shows
  void Change_Detail(double step);        // LOD_Change by `step` from the model's reference
  void Start_Next_Load();                 // starts the first queued opening
  void Finish_Load();                     // the loaded files join the set
  void Cancel_Loads();                    // drops the load under way and the queued ones
  void With_Viewer_Context(const std::function<void()>& work);  // runs `work` with it current
  void Sync_Timeline();                                         // the slider follows the stage under way
  void Sync_Adaptive();  // the sequencer's blend and the controls follow the adaptive choice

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
  QCheckBox* Crack_Free_CheckBT = nullptr;
  QCheckBox* Adaptive_CheckBT = nullptr;
  QDoubleSpinBox* Pixel_Error_Box = nullptr;
  QComboBox* Colour_Choice = nullptr;
  QLabel* Level_Legend = nullptr;
  QGroupBox* Detail_Group = nullptr;
  QToolButton* Detail_Coarser = nullptr;
  QToolButton* Detail_Finer = nullptr;
  QToolButton* Focus_BT = nullptr;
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
  QTimer* Morph_timer = nullptr;   // 50 ms
  QTimer* Rotate_timer = nullptr;  // 70 ms
  QFileDialog* openAGIM_FileDialog = nullptr;
  QFileDialog* openViewPort_FileDialog = nullptr;
  QFileDialog* saveViewPort_FileDialog = nullptr;
  // The timeline under the viewer: step, the slider over the models, speed, loop.
  QWidget* Timeline_Bar = nullptr;
  QToolButton* Step_BT = nullptr;
  QSlider* Timeline_Slider = nullptr;
  QDoubleSpinBox* Speed_Box = nullptr;
  QCheckBox* Loop_CheckBT = nullptr;
  // The status bar: the stage indicator, the message beside it, the load progress.
  QLabel* Stage_Indicator = nullptr;
  QLabel* Status_Message_Label = nullptr;
  QProgressBar* Load_Progress = nullptr;
  QToolButton* Load_Cancel_BT = nullptr;
  QTimer* Load_timer = nullptr;       // polls the loader while files load
  QTimer* Indicator_timer = nullptr;  // refreshes the indicator (frame rate) while idle

  MorphExportJob* export_job_ = nullptr;
  QProgressDialog* export_progress_ = nullptr;
  bool export_resume_play_ = false;    // the morph played when the export began
  bool export_resume_rotate_ = false;  // the turntable turned when the export began
  bool export_resume_loop_ = true;     // the sequence looped when the export began

  bool framed_ = false;         // the first opening with patches framed the view
  bool focus_overlay_ = false;  // the focus rectangle is shown (after Focus)
  long long triangles_drawn_ = 0;
  int zipper_triangles_ = 0;
  long long patches_drawn_ = -1;     // adaptive: patches the last paint drew (-1: count the model's)
  double pixel_error_drawn_ = -1.0;  // adaptive: the largest error on screen in the last paint
  unsigned legend_levels_ = 0;       // the levels the legend shows now, bit k for level k

  std::unique_ptr<agim::ModelLoader> loader_;                 // the load under way
  std::vector<std::unique_ptr<agim::ModelLoader>> retiring_;  // cancelled, files under way
  QStringList load_names_;                                    // the files of the load under way
  std::deque<agim::PreparedModel> to_upload_;                 // prepared, waiting for their upload
  std::vector<agim::PreparedModel> uploaded_;                 // uploaded, waiting for the rest
  QList<QStringList> queued_loads_;                           // openings made while loading

  agim::FrameRateMeter frame_rate_;
  std::chrono::steady_clock::time_point last_paint_{};
  double longest_gap_ms_ = 0.0;
};

}  // namespace Tessavine
