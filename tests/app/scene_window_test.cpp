// The window's scene under a display: the display-mode controls repaint and keep their state
// while the morph plays (a screenshot of each mode is kept as a test artifact), the level
// controls reach the working model, the window and agim-render give the same pixels for the
// same state, "View all" and "Reset view" frame the model, zooming stops at its sphere, and
// camera files keep the turntable angle and refuse what is not a regular file.
#include <GL/gl.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>

#include "AppTestFiles.h"
#include "KeepGLDriverLoaded.h"
#include "WindowControls.h"
#include "agim-render/RenderTool.h"
#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/UlBrelixControl.h"
#include "model/Level.h"
#include "model/SystemConstants.h"
#include "render/HeadlessContext.h"
#include "render/LiveSurface.h"

using Brelix::UlBrelixControl;
using Brelix::ViewerCamera;
using Tessavine::Form1;

namespace {

QString tmp(const QString& name) { return QString(AGIM_TEST_TMP) + "/" + name; }

// Non-white pixels of an image.
int drawn_pixels(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) != QColor(Qt::white);
  return n;
}

// The radius, in pixels, of the projected outline of the camera's scene sphere, against half
// the smaller side of a width x height view.
double outline_share(const ViewerCamera& c, int width, int height) {
  const double d = (c.scene_centre - c.position).norm();
  const double angle = std::asin(c.scene_radius / d);
  const double half_v = c.fov_deg * M_PI / 360.0;
  const double half_h = std::atan(std::tan(half_v) * width / height);
  return std::tan(angle) / std::tan(std::min(half_v, half_h));
}

}  // namespace

class SceneWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Form1> window;
  QStringList files;

  template <class T>
  T* control(const char* name) {
    return agim::test::find_control<T>(*window, name);
  }

 private slots:
  void initTestCase() {
    files = agim::test::write_sample_files(
        "scene-window",
        {agim::SampleShape::BumpySphere, agim::SampleShape::Twisted, agim::SampleShape::Ellipsoid});
    QCOMPARE(files.size(), 3);
  }
  void init() {
    window = std::make_unique<Form1>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->openAGIM_FileDialog_FileOk(files);
    QVERIFY(window->Wait_For_Load());
  }
  void cleanup() { window.reset(); }
  void cleanupTestCase() { agim::test::keep_gl_driver_loaded(); }

  void displayModesRepaintAndKeepTheirStateWhilePlaying() {
    auto* crack_free = control<QCheckBox>("Crack_Free_CheckBT");
    auto* colour = control<QComboBox>("Colour_Choice");
    auto* legend = control<QLabel>("Level_Legend");
    QVERIFY(crack_free && colour && legend);
    QCOMPARE(crack_free->text(), QString("Crack_Free"));
    QVERIFY(!crack_free->isChecked());
    QCOMPARE(window->Colour_Mode(), agim::ColourMode::Patch);
    UlBrelixControl* viewer = window->Viewer();

    window->buttonItem14_Click();  // play
    const struct {
      const char* name;
      bool crack_free;
      int colour_index;
    } modes[] = {{"patch", false, 0},
                 {"crack-free-patch", true, 0},
                 {"crack-free-level", true, 1},
                 {"level", false, 1},
                 {"crack-free-plain", true, 2}};
    QList<QImage> shots;
    for (const auto& m : modes) {
      if (crack_free->isChecked() != m.crack_free)
        QTest::mouseClick(crack_free, Qt::LeftButton, {}, QPoint(5, crack_free->height() / 2));
      colour->setCurrentIndex(m.colour_index);
      const int tick_before =
          window->sequencer.current_model_id * 100 +
          static_cast<int>(window->sequencer.Morph_instance->Get_Blend_Weight() * 20 + 0.5);
      QSignalSpy paints(viewer, &UlBrelixControl::Paint);
      // Several morph ticks: the mode stays, every tick repaints.
      QTRY_VERIFY(paints.count() >= 4);
      const int tick_after =
          window->sequencer.current_model_id * 100 +
          static_cast<int>(window->sequencer.Morph_instance->Get_Blend_Weight() * 20 + 0.5);
      QVERIFY2(tick_after != tick_before, m.name);
      QCOMPARE(crack_free->isChecked(), m.crack_free);
      QCOMPARE(window->Crack_Free(), m.crack_free);
      QCOMPARE(colour->currentIndex(), m.colour_index);
      QCOMPARE(legend->isVisible(), m.colour_index == 1);
      if (m.colour_index == 1) QVERIFY(legend->text().contains("Levels"));
      // Crack-free draws zipper triangles; the patch pass none.
      QCOMPARE(window->Zipper_Triangles() > 0, m.crack_free);
      QVERIFY(window->Triangles_Drawn() > 0);
      const QImage shot = viewer->grabFramebuffer();
      QVERIFY(shot.save(QString(AGIM_TEST_ARTIFACTS) + "/viewer-mode-" + m.name + ".png"));
      QVERIFY2(drawn_pixels(shot) > shot.width() * shot.height() / 20, m.name);
      shots << shot;
    }
    QVERIFY(window->sequencer.Is_Playing());
    for (int i = 1; i < shots.size(); ++i) QVERIFY(shots[i] != shots[i - 1]);
    window->stop_buttonItem_Click();
  }

  void commandLineSetsTheDisplayMode() {
    const Tessavine::CommandLine command =
        Tessavine::Parse_Command_Line({"agim-viewer", "--crack-free", "--colour", "level", files[0]});
    QCOMPARE(command.exit_code, -1);
    QVERIFY(command.options.crack_free);
    QCOMPARE(command.options.colour, QString("level"));
    QCOMPARE(command.options.files, QStringList{files[0]});
    Tessavine::Apply_Command_Line(*window, command.options);
    QVERIFY(window->Wait_For_Load());
    QVERIFY(window->Crack_Free());
    QCOMPARE(window->Colour_Mode(), agim::ColourMode::Level);
    const Tessavine::CommandLine bad = Tessavine::Parse_Command_Line({"agim-viewer", "--colour", "pink"});
    QCOMPARE(bad.exit_code, 2);
    QVERIFY(bad.text.contains("pink"));
    // Adaptive drawing: on by default with crack-free drawing, implied by its options.
    QVERIFY(command.options.adaptive);
    QVERIFY(window->Adaptive());
    const Tessavine::CommandLine adaptive =
        Tessavine::Parse_Command_Line({"agim-viewer", "--pixel-error", "2.5", files[0]});
    QCOMPARE(adaptive.exit_code, -1);
    QVERIFY(adaptive.options.crack_free && adaptive.options.adaptive);
    QCOMPARE(adaptive.options.pixel_error, 2.5);
    const Tessavine::CommandLine own_levels =
        Tessavine::Parse_Command_Line({"agim-viewer", "--crack-free", "--no-adaptive", files[0]});
    QVERIFY(!own_levels.options.adaptive);
    for (const char* value : {"0", "-1", "nan", "1e9", "sharp"}) {
      const Tessavine::CommandLine wrong =
          Tessavine::Parse_Command_Line({"agim-viewer", "--pixel-error", value});
      QCOMPARE(wrong.exit_code, 2);
      QVERIFY2(wrong.text.contains("--pixel-error needs a number of pixels above 0 and at most 1000"),
               qPrintable(wrong.text));
    }
  }

  void detailAndFocusChangeTheWorkingModelsLevels() {
    auto levels = [&] {
      std::vector<int> l;
      for (const AGIM_element& e : window->sequencer.Morph_instance->Get_Current_AGIM().elements)
        l.push_back(e.level);
      return l;
    };
    window->Set_Crack_Free(true);
    // Adaptive drawing chooses the levels itself: the level commands wait until it is off.
    QVERIFY(window->Adaptive());
    QVERIFY(!control<QGroupBox>("Detail_Group")->isEnabled());
    window->Set_Adaptive(false);
    QVERIFY(control<QGroupBox>("Detail_Group")->isEnabled());
    const std::vector<int> start = levels();
    QTest::mouseClick(control<QToolButton>("Detail_Coarser"), Qt::LeftButton);
    const std::vector<int> coarser = levels();
    for (std::size_t k = 0; k < start.size(); ++k)
      QCOMPARE(coarser[k], start[k] > 2 ? start[k] - 1 : start[k]);
    QTest::mouseClick(control<QToolButton>("Detail_Finer"), Qt::LeftButton);
    QVERIFY(levels() == start);
    // The working model keeps no zipper data; the scene prepares its own.
    for (const AGIM_element& e : window->sequencer.Morph_instance->Get_Current_AGIM().elements)
      QVERIFY(!e.zipper_blocks);
    QTest::mouseClick(control<QToolButton>("Focus_BT"), Qt::LeftButton);
    const std::vector<int> focused = levels();
    int level_3 = 0, full = 0;
    const AGIM& m = window->sequencer.Morph_instance->Get_Current_AGIM();
    for (std::size_t k = 0; k < focused.size(); ++k) {
      level_3 += focused[k] == 3 && m.elements[k].out_of_view;
      full += !m.elements[k].out_of_view && focused[k] == m.elements[k].base_level;
    }
    QCOMPARE(level_3 + full, static_cast<int>(focused.size()));
    QVERIFY2(level_3 > 0 && full > 0,
             qPrintable(QString("%1 out of view, %2 in view").arg(level_3).arg(full)));
    QSignalSpy paints(window->Viewer(), &UlBrelixControl::Paint);
    QTRY_VERIFY(paints.count() >= 1);
    QVERIFY(window->Zipper_Triangles() > 0);
    QVERIFY(window->Viewer()->grabFramebuffer().save(QString(AGIM_TEST_ARTIFACTS) + "/viewer-focus.png"));

    // Reset detail (the button or D) gives every patch its loaded level back, from any mix of
    // the commands, and hides the focus rectangle.
    const AGIM& loaded =
        *window->sequencer.AGIM_Model_Set[static_cast<std::size_t>(window->sequencer.Stage_From())];
    std::vector<int> own;
    for (const AGIM_element& e : loaded.elements) own.push_back(e.level);
    QVERIFY(focused != own);
    QTest::mouseClick(control<QToolButton>("Detail_Reset"), Qt::LeftButton);
    QVERIFY(levels() == own);
    QVERIFY(!window->Focus_Shown());
    window->Detail_Coarser_Click();
    window->Detail_Coarser_Click();
    window->Focus_BT_Click();
    window->Detail_Finer_Click();
    QVERIFY(levels() != own);
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_D);
    QVERIFY(levels() == own);
    for (const AGIM_element& e : window->sequencer.Morph_instance->Get_Current_AGIM().elements) {
      QCOMPARE(e.grid_size, agim::grid_size_for_level(e.level));
      QVERIFY(!e.out_of_view);
    }
  }

  void shiftDragMovesAndSizesTheFocusRectangle() {
    window->Set_Adaptive(false);
    UlBrelixControl* viewer = window->Viewer();
    const double ratio = viewer->devicePixelRatioF();
    const double height = viewer->Frame_Height();
    // Frame pixels (origin bottom left) to the widget's, and a left drag between two of them.
    auto widget_point = [&](QPointF f) { return QPointF(f.x() / ratio, (height - f.y()) / ratio); };
    auto drag = [&](QPointF from, QPointF to, Qt::KeyboardModifiers mods) {
      auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        const QPointF w = widget_point(at);
        QMouseEvent e(type, w, viewer->mapToGlobal(w), Qt::LeftButton, held, mods);
        QCoreApplication::sendEvent(viewer, &e);
      };
      send(QEvent::MouseButtonPress, from, Qt::LeftButton);
      send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
      send(QEvent::MouseMove, to, Qt::LeftButton);
      send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    };
    auto near = [](const QRectF& a, const QRectF& b) {
      return std::abs(a.left() - b.left()) < 1.5 && std::abs(a.right() - b.right()) < 1.5 &&
             std::abs(a.top() - b.top()) < 1.5 && std::abs(a.bottom() - b.bottom()) < 1.5;
    };
    auto describe = [](const QRectF& r) {
      return QString("(%1, %2) to (%3, %4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
    };
    // Patches at full detail after the last focus, and those coarsened outside the rectangle.
    auto focused = [&] {
      int full = 0, out = 0;
      for (const AGIM_element& e : window->sequencer.Morph_instance->Get_Current_AGIM().elements) {
        full += !e.out_of_view;
        out += e.out_of_view;
      }
      return std::pair{full, out};
    };
    const ViewerCamera camera = viewer->Camera();
    const QRectF start = window->Focus_Rect();
    QCOMPARE(start, QRectF(QPointF(agim::kFocusMinX, agim::kFocusMinY),
                           QPointF(agim::kFocusMaxX, agim::kFocusMaxY)));
    QVERIFY(!window->Focus_Shown());

    const struct {
      const char* name;
      QPointF from, by;  // where the drag starts (in half sides from the centre), how far it goes
      std::function<QRectF(QRectF)> after;  // the rectangle it leaves, from the one before
    } cases[] = {
        {"inside: moved", {0, 0}, {40, -30}, [](QRectF r) { return r.translated(40, -30); }},
        {"right edge: wider", {1, 0}, {50, 20}, [](QRectF r) { return r.adjusted(0, 0, 50, 0); }},
        {"top edge: taller", {0, 1}, {-10, 24}, [](QRectF r) { return r.adjusted(0, 0, 0, 24); }},
        {"bottom-left corner", {-1, -1}, {30, 20}, [](QRectF r) { return r.adjusted(30, 20, 0, 0); }},
        {"an edge never passes the other",
         {-1, 0},
         {2000, 0},
         [](QRectF r) { return QRectF(QPointF(r.right() - 8, r.top()), r.bottomRight()); }},
    };
    for (const auto& c : cases) {
      const QRectF before = window->Focus_Rect();
      const QPointF centre = before.center();
      const QPointF from(centre.x() + c.from.x() * before.width() / 2,
                         centre.y() + c.from.y() * before.height() / 2);
      drag(from, from + c.by, Qt::ShiftModifier);
      QVERIFY2(near(window->Focus_Rect(), c.after(before)),
               qPrintable(QString("%1: %2, expected %3")
                              .arg(c.name, describe(window->Focus_Rect()), describe(c.after(before)))));
      QVERIFY2(window->Focus_Shown(), c.name);
    }
    // Shift-drags leave the camera alone.
    QCOMPARE(viewer->Camera().position, camera.position);

    // Started outside, a new rectangle: Focus tests against it. Over an empty corner nothing
    // keeps full detail; over the whole view the patches facing the camera do.
    const QPointF corner(4, 4);
    drag(corner, corner + QPointF(40, 30), Qt::ShiftModifier);
    QVERIFY2(near(window->Focus_Rect(), QRectF(4, 4, 40, 30)), qPrintable(describe(window->Focus_Rect())));
    QCOMPARE(focused().first, 0);
    drag(QPointF(viewer->Frame_Width() - 2, height - 2), QPointF(-50, -50), Qt::ShiftModifier);
    QVERIFY2(near(window->Focus_Rect(), QRectF(0, 0, viewer->Frame_Width() - 2, height - 2)),
             qPrintable(describe(window->Focus_Rect())));
    const auto [full, out] = focused();
    QVERIFY2(full > out, qPrintable(QString("%1 at full detail, %2 not").arg(full).arg(out)));
    QVERIFY(viewer->grabFramebuffer().save(QString(AGIM_TEST_ARTIFACTS) + "/viewer-focus-dragged.png"));

    // Without Shift a drag orbits as before; with adaptive drawing on, Shift-drags orbit too.
    const QRectF kept = window->Focus_Rect();
    drag(QPointF(200, 200), QPointF(260, 200), Qt::NoModifier);
    QVERIFY(viewer->Camera().position != camera.position);
    QCOMPARE(window->Focus_Rect(), kept);
    window->Set_Crack_Free(true);
    window->Set_Adaptive(true);
    QVERIFY(window->Adaptive());
    drag(kept.center(), kept.center() + QPointF(30, 0), Qt::ShiftModifier);
    QCOMPARE(window->Focus_Rect(), kept);
  }

  void colourByLevelShowsOnlyTheLegendsColours() {
    // What a user did before patches turned a red the legend does not hold: play, pause, steps,
    // wireframe, Coarser twice, Focus, then "By level"; then the wireframe and crack-free keys,
    // and playing. Every frame shows only the colours of the levels the legend lists.
    UlBrelixControl* viewer = window->Viewer();
    auto* legend = control<QLabel>("Level_Legend");
    int frames = 0;
    auto check = [&](const char* what) {
      QSignalSpy paints(viewer, &UlBrelixControl::Paint);
      viewer->update();
      QTRY_VERIFY(paints.count() >= 1);
      const QImage image = viewer->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
      std::vector<int> levels;
      if (window->Adaptive())
        levels = viewer->Scene().Adaptive().Levels();
      else
        for (const AGIM_element& e : window->sequencer.Morph_instance->Get_Current_AGIM().elements)
          levels.push_back(e.level);
      std::vector<std::array<double, 3>> shades;
      for (int level = 1; level <= agim::kMaxStorageLevel; ++level) {
        if (std::find(levels.begin(), levels.end(), level) == levels.end()) continue;
        QVERIFY2(legend->text().contains(QString("&nbsp;%1&nbsp;").arg(level)), what);
        unsigned char rgba[4];
        agim::Level_Colour(level, rgba);
        const double top = std::max({rgba[0], rgba[1], rgba[2]});
        shades.push_back({rgba[0] / top, rgba[1] / top, rgba[2] / top});
      }
      // The focus rectangle's outline is red too: its lines are left out.
      const AGIM& m = window->sequencer.Morph_instance->Get_Current_AGIM();
      const int h = image.height();
      auto on_outline = [&](int x, int y) {
        if (!window->Focus_Shown()) return false;
        const double gx = x, gy = h - 1 - y;
        const bool near_x = std::abs(gx - m.focus_min_x) < 3 || std::abs(gx - m.focus_max_x) < 3;
        const bool near_y = std::abs(gy - m.focus_min_y) < 3 || std::abs(gy - m.focus_max_y) < 3;
        return (near_x && gy > m.focus_min_y - 3 && gy < m.focus_max_y + 3) ||
               (near_y && gx > m.focus_min_x - 3 && gx < m.focus_max_x + 3);
      };
      int coloured = 0, foreign = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QRgb p = image.pixel(x, y);
          const int r = qRed(p), g = qGreen(p), b = qBlue(p);
          const int top = std::max({r, g, b});
          // Background, wireframe lines and shadowed sides say nothing of the colour.
          if ((r > 245 && g > 245 && b > 245) || top < 70 || on_outline(x, y)) continue;
          ++coloured;
          double best = 1e9;
          for (const auto& s : shades)
            best =
                std::min(best, std::max({std::abs(r / double(top) - s[0]), std::abs(g / double(top) - s[1]),
                                         std::abs(b / double(top) - s[2])}));
          foreign += best > 0.2;
        }
      if (foreign * 100 > coloured)
        image.save(QString(AGIM_TEST_ARTIFACTS) + QString("/colour-by-level-%1.png").arg(++frames));
      QVERIFY2(coloured > 1000, what);
      QVERIFY2(foreign * 100 <= coloured,
               qPrintable(
                   QString("%1: %2 of %3 pixels in no legend colour").arg(what).arg(foreign).arg(coloured)));
    };
    window->buttonItem14_Click();
    QTest::qWait(300);
    window->stop_buttonItem_Click();
    for (int i = 0; i < 3; ++i) window->Step_BT_Click();
    control<QCheckBox>("Wire_frame_CheckBT")->click();
    window->Set_Adaptive(false);
    window->Detail_Coarser_Click();
    window->Detail_Coarser_Click();
    window->Focus_BT_Click();
    window->Set_Colour_Mode(agim::ColourMode::Level);
    check("after the detail commands");
    auto* wire = control<QCheckBox>("Wire_frame_CheckBT");
    auto* crack_free = control<QCheckBox>("Crack_Free_CheckBT");
    for (QCheckBox* box : {wire, crack_free, wire, crack_free, crack_free}) {
      box->click();
      check(qPrintable(box->objectName() + (box->isChecked() ? " on" : " off")));
    }
    window->buttonItem14_Click();
    for (int i = 0; i < 6; ++i) {
      QTest::qWait(70);
      check("playing, crack-free");
    }
    window->Set_Adaptive(true);
    for (int i = 0; i < 6; ++i) {
      QTest::qWait(70);
      check("playing, adaptive");
    }
  }

  void aStillPictureSettlesAntiAliased() {
    UlBrelixControl* viewer = window->Viewer();
    if (!viewer->Settles()) QSKIP("the view draws multisampled frames itself");
    window->Set_Colour_Mode(agim::ColourMode::Plain);
    // The plain colour lit is never lighter than about 170 in red: a lighter pixel that is not
    // the white background is a blend of the two along the outline.
    auto blended = [](const QImage& image) {
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          const int least = std::min({c.red(), c.green(), c.blue()});
          n += least > 185 && least < 245;
        }
      return n;
    };
    // While the morph plays every frame is drawn fast; paused, the view settles.
    window->buttonItem14_Click();
    QSignalSpy paints(viewer, &UlBrelixControl::Paint);
    QTRY_VERIFY(paints.count() >= 3);
    QVERIFY(!viewer->Last_Frame_Settled());
    window->stop_buttonItem_Click();
    QTRY_VERIFY_WITH_TIMEOUT(viewer->Last_Frame_Settled(), 5000);
    const QImage sharp = viewer->grabFramebuffer();  // a paint of its own: drawn fast
    QVERIFY(!viewer->Last_Frame_Settled());
    viewer->Settle_Next();
    const QImage smooth = viewer->grabFramebuffer();
    QVERIFY(viewer->Last_Frame_Settled());
    smooth.save(QString(AGIM_TEST_ARTIFACTS) + "/still-anti-aliased.png");
    sharp.save(QString(AGIM_TEST_ARTIFACTS) + "/still-sharp.png");
    const int soft = blended(smooth), hard = blended(sharp);
    QVERIFY2(soft > 150 && soft > 10 * hard,
             qPrintable(QString("%1 blended pixels, %2 before").arg(soft).arg(hard)));
    // The turntable keeps the frames fast too.
    window->Rotate_Click();
    paints.clear();
    QTRY_VERIFY(paints.count() >= 3);
    QVERIFY(!viewer->Last_Frame_Settled());
    window->Rotate_Click();
  }

  void windowAndHeadlessRendererGiveTheSamePixels_data() {
    QTest::addColumn<bool>("adaptive");
    QTest::newRow("crack-free at the model's levels") << false;
    QTest::newRow("adaptive") << true;
  }

  void windowAndHeadlessRendererGiveTheSamePixels() {
    QFETCH(bool, adaptive);
    window->Reset_View_Click();
    window->r_time = 60.0f;
    window->Set_Crack_Free(true);
    window->Set_Adaptive(adaptive);
    window->Set_Colour_Mode(agim::ColourMode::Level);
    const int w = window->Viewer()->Frame_Width(), h = window->Viewer()->Frame_Height();
    // The window's paint, into a headless context.
    QImage from_window;
    {
      // One thread has one current context across GLX and EGL: let go of the viewer's first.
      window->Viewer()->doneCurrent();
      agim::HeadlessContext context(w, h, 4);
      QVERIFY2(context.ok(), context.error().c_str());
      window->Viewer()->Render_Frame(w, h);
      const std::vector<std::uint8_t> pixels = context.read_pixels();
      from_window =
          QImage(pixels.data(), w, h, QImage::Format_RGBA8888).convertToFormat(QImage::Format_RGB888);
      window->Viewer()->Scene().Release();
    }
    // agim-render with the same model, angle and mode.
    const QString out = tmp("scene-window-render");
    std::ostringstream log, err;
    const int code = agim::run_render_tool(
        {"--out", out.toStdString(), "--size", std::to_string(w) + "x" + std::to_string(h), "--angle", "60",
         adaptive ? "--adaptive" : "--crack-free", "--colour", "level", files[0].toStdString()},
        log, err);
    QCOMPARE(code, 0);
    const QImage from_tool = QImage(out + "/frame_0000.png").convertToFormat(QImage::Format_RGB888);
    QCOMPARE(from_tool.size(), from_window.size());
    from_window.save(QString(AGIM_TEST_ARTIFACTS) + "/same-state-window.png");
    QVERIFY(drawn_pixels(from_window) > w * h / 20);
    QVERIFY(from_tool == from_window);
  }

  void viewAllResetViewAndZoomKeepTheModelInView() {
    UlBrelixControl* viewer = window->Viewer();
    ViewerCamera& c = viewer->Camera();
    c.Orbit(80, 40, 600);
    c.Zoom(-8);
    window->r_time = 87.0f;
    window->View_All_Click();
    const double share = outline_share(c, viewer->width(), viewer->height());
    QVERIFY2(share >= 0.8 && share <= 1.0, qPrintable(QString::number(share)));
    // Zooming in as far as the wheel goes stops at the sphere's surface.
    for (int i = 0; i < 200; ++i) c.Zoom(5);
    QVERIFY((c.position - c.scene_centre).norm() >= c.scene_radius);
    QVERIFY((c.position - c.scene_centre).norm() < 1.01 * c.scene_radius);
    for (int i = 0; i < 50; ++i) c.Track(-300, 600);
    QVERIFY((c.position - c.scene_centre).norm() >= c.scene_radius);
    window->Reset_View_Click();
    QCOMPARE(window->r_time, 0.0f);
    const ViewerCamera fresh;
    QVERIFY((((c.position - c.target).normalized()) - ((fresh.position - fresh.target).normalized())).norm() <
            1e-3);
    QVERIFY((c.up - fresh.up).norm() < 1e-12);
    QVERIFY(outline_share(c, viewer->width(), viewer->height()) >= 0.8);
  }

  void cameraFilesKeepTheTurntableAngleAndRefuseNonRegularFiles() {
    UlBrelixControl* viewer = window->Viewer();
    window->r_time = 123.0f;
    const QString file = tmp("scene-window-view.json");
    window->saveViewPort_FileDialog_FileOk(file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("\"version\": 2"));
    window->r_time = 9.0f;
    window->openViewPort_FileDialog_FileOk(file);
    QCOMPARE(window->r_time, 123.0f);
    // A version-1 file still reads; the angle stays as it is.
    const QString v1 = tmp("scene-window-v1.json");
    {
      QFile out(v1);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(
          R"({"format":"agim-viewport","version":1,"position":[0,0,3],"target":[0,0,0],"up":[0,1,0],"fov":45})");
    }
    window->r_time = 33.0f;
    QVERIFY(viewer->Read_Viewport(v1.toLocal8Bit().constData()));
    window->openViewPort_FileDialog_FileOk(v1);
    QCOMPARE(window->r_time, 33.0f);

    // A FIFO with no writer, a device that never ends and a folder: refused at once, named.
    const QString fifo = tmp("scene-window-fifo");
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const ViewerCamera before = viewer->Camera();
    for (const QString& name : {fifo, QString("/dev/zero"), QString(AGIM_TEST_TMP)}) {
      QElapsedTimer clock;
      clock.start();
      QVERIFY2(!viewer->Read_Viewport(name.toLocal8Bit().constData()), qPrintable(name));
      QVERIFY(clock.elapsed() < 2000);
      QVERIFY2(viewer->Last_Error().contains(name) && viewer->Last_Error().contains("regular file"),
               qPrintable(viewer->Last_Error()));
      QVERIFY((viewer->Camera().position - before.position).norm() == 0.0);
    }
    QVERIFY(!viewer->Save_Viewport(fifo.toLocal8Bit().constData()));
    QVERIFY(viewer->Last_Error().contains("regular file"));
    QFile::remove(fifo);
    // An oversized regular file is refused by its size.
    const QString big = tmp("scene-window-big.json");
    {
      QFile out(big);
      QVERIFY(out.open(QIODevice::WriteOnly));
      out.write(QByteArray(UlBrelixControl::kMaxViewportBytes + 1, ' '));
    }
    QVERIFY(!viewer->Read_Viewport(big.toLocal8Bit().constData()));
    QVERIFY(viewer->Last_Error().contains("at most"));
  }
};

QTEST_MAIN(SceneWindowTest)
#include "scene_window_test.moc"
