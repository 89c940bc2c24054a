// Saving the frame shown and exporting the morph from the window: "Save image..." writes what
// the viewer shows, "Export morph..." writes whole cycles behind a progress dialog while the
// window keeps handling events, cancelling removes what was written, and errors name the file.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "AppTestFiles.h"
#include "KeepGLDriverLoaded.h"
#include "app/Form1.h"
#include "app/MorphExport.h"
#include "app/UlBrelixControl.h"
#include "common/TaggedModels.h"
#include "common/VideoDecode.h"
#include "model/AGIM_Writer.h"
#include "model/SystemConstants.h"

using Tessavine::ExportSettings;
using Tessavine::Form1;

namespace {

namespace fs = std::filesystem;

// RGBA bytes of an image, for the FFmpeg comparisons.
std::vector<std::uint8_t> rgba_of(const QImage& image) {
  std::vector<std::uint8_t> rgba;
  Tessavine::Image_To_Rgba(image, rgba);
  return rgba;
}

QString scratch(const QString& name) { return QString(AGIM_TEST_TMP) + "/window_export/" + name; }

}  // namespace

class ExportTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Form1> window;

  // The window shown with a two-model sequence a few steps into its first stage.
  void open_sequence() {
    const QStringList files = agim::test::write_sample_files(
        "window_export", {agim::SampleShape::Sphere, agim::SampleShape::RoundedCube});
    QCOMPARE(files.size(), 2);
    window->openAGIM_FileDialog_FileOk(files);
    QVERIFY(window->Wait_For_Load());
    QCOMPARE(window->sequencer.AGIM_Model_Set.size(), std::size_t(2));
    for (int t = 0; t < 5; ++t) window->Morph_timer_Tick();
  }
  QString status() const { return window->Status_Message(); }
  // Runs the export to its end (or fails the test after a minute).
  void wait_for_export() { QTRY_VERIFY_WITH_TIMEOUT(!window->Export_Job()->Running(), 60000); }

 private slots:
  void init() {
    fs::remove_all(scratch("").toStdString());
    fs::create_directories(scratch("").toStdString());
    window = std::make_unique<Form1>();
    window->resize(420, 400);  // a small view keeps the clips quick
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }
  void cleanup() { window.reset(); }
  void cleanupTestCase() { agim::test::keep_gl_driver_loaded(); }

  void fileMenuOffersBothBesideOpen() {
    auto* menu = window->findChild<QMenu*>("itemContainer1");
    QVERIFY(menu);
    QStringList texts;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text();
    QCOMPARE(texts.mid(0, 3), QStringList({"&Open...", "Save image...", "Export morph..."}));
    QVERIFY(window->findChild<QAction*>("SaveImage_buttonItem"));
    QVERIFY(window->findChild<QAction*>("ExportMorph_buttonItem"));
  }

  void saveImageWritesTheFrameShown() {
    open_sequence();
    window->Rotate_timer_Tick();
    // In every display mode the saved file is the frame shown, and so is the offscreen frame
    // that chosen sizes and exports use.
    const struct {
      const char* name;
      bool crack_free;
      agim::ColourMode colour;
      bool wireframe;
    } modes[] = {{"patch", false, agim::ColourMode::Patch, false},
                 {"crack-free-level", true, agim::ColourMode::Level, false},
                 {"plain-wireframe", false, agim::ColourMode::Plain, true}};
    ExportSettings settings;
    QString error;
    for (const auto& mode : modes) {
      window->Set_Crack_Free(mode.crack_free);
      window->Set_Colour_Mode(mode.colour);
      window->findChild<QCheckBox*>("Wire_frame_CheckBT")->setChecked(mode.wireframe);
      const QString name = scratch(QString("shown-%1.png").arg(mode.name));
      settings.target = name;
      QVERIFY2(window->saveImage_Dialog_Ok(settings, &error), qPrintable(error));
      QVERIFY(status().contains(name));
      const QImage saved(name);
      // The still view settles to its anti-aliased frame; that is the one saved.
      window->Viewer()->Settle_Next();
      const QImage shown = window->Viewer()->grabFramebuffer().convertToFormat(QImage::Format_RGB888);
      QCOMPARE(saved.size(), shown.size());
      QVERIFY2(saved.convertToFormat(QImage::Format_RGB888) == shown, mode.name);
      // Not a blank frame: the model is in it.
      QVERIFY(saved.pixelColor(saved.width() / 2, saved.height() / 2) != QColor(Qt::white));

      const QImage offscreen = window->Render_Image(QSize(), true).convertToFormat(QImage::Format_RGB888);
      QCOMPARE(offscreen.size(), shown.size());
      const double difference = agim_test::mean_rgb_difference(rgba_of(offscreen), rgba_of(shown));
      QVERIFY2(difference < 0.2, qPrintable(QString("%1: %2").arg(mode.name).arg(difference)));
    }
    window->Set_Crack_Free(false);
    window->Set_Colour_Mode(agim::ColourMode::Patch);
    window->findChild<QCheckBox*>("Wire_frame_CheckBT")->setChecked(false);

    // A chosen size: the same camera and model, framed for that size.
    settings.target = scratch("chosen.png");
    settings.size = QSize(320, 240);
    QVERIFY2(window->saveImage_Dialog_Ok(settings, &error), qPrintable(error));
    const QImage chosen(settings.target);
    chosen.save(QString(AGIM_TEST_ARTIFACTS) + "/save-image-320x240.png");  // kept for a look
    QCOMPARE(chosen.size(), QSize(320, 240));
    QVERIFY(chosen.pixelColor(160, 120) != QColor(Qt::white));
    QCOMPARE(chosen.pixelColor(0, 0), QColor(Qt::white));
    // Odd sides stay exact in an image.
    settings.target = scratch("odd.png");
    settings.size = QSize(997, 617);
    QVERIFY2(window->saveImage_Dialog_Ok(settings, &error), qPrintable(error));
    QCOMPARE(QImage(settings.target).size(), QSize(997, 617));

    std::ofstream(scratch("blocker").toStdString()) << "a file";
    settings.target = scratch("blocker/x.png");
    QVERIFY(!window->saveImage_Dialog_Ok(settings, &error));
    QVERIFY2(error.startsWith(settings.target + ": "), qPrintable(error));
    QCOMPARE(status(), error);
  }

  void exportWritesWholeCyclesAndComesBackToItsStart() {
    open_sequence();
    auto* morph_timer = window->findChild<QTimer*>("Morph_timer");
    const QImage start = window->Render_Image(QSize());
    const int model_start = window->sequencer.current_model_id;
    window->buttonItem14_Click();  // playing: the export pauses the morph and resumes it after
    // Playing once: the export still wraps round for its whole cycle, and leaves the box as it was.
    window->findChild<QCheckBox*>("Loop_CheckBT")->click();
    QVERIFY(!window->sequencer.Loop());

    ExportSettings settings;
    settings.target = scratch("cycle.mp4");
    QString error;
    QVERIFY2(window->exportMorph_Dialog_Ok(settings, &error), qPrintable(error));
    QVERIFY(!morph_timer->isActive());
    auto* progress = window->findChild<QProgressDialog*>("Export_Progress");
    QVERIFY(progress);
    QVERIFY(progress->isVisible());
    // The window handles events while the frames are written.
    int seen_during_export = 0;
    QTimer::singleShot(0, this, [&] { seen_during_export = window->Export_Job()->Running() ? 1 : -1; });
    wait_for_export();
    if (QTest::currentTestFailed()) return;
    QCOMPARE(seen_during_export, 1);
    QVERIFY2(status().startsWith("Exported 34 frames"), qPrintable(status()));
    // A clip of odd sides says it was padded to even ones, and to which.
    const QSize even(start.width() + (start.width() & 1), start.height() + (start.height() & 1));
    const QString padded = QString("(%1 x %2: H.264 needs even sides, so the %3 x %4 frames were padded")
                               .arg(even.width())
                               .arg(even.height())
                               .arg(start.width())
                               .arg(start.height());
    QVERIFY2(status().contains(padded) == (even != start.size()), qPrintable(status()));
    QVERIFY(morph_timer->isActive());
    QVERIFY(!window->sequencer.Loop());
    window->stop_buttonItem_Click();

    const int frames = 2 * agim::kStageSteps;
    const agim_test::DecodedClip clip = agim_test::decode_clip(settings.target.toStdString());
    QCOMPARE(QString::fromStdString(clip.error), QString());
    QCOMPARE(int(clip.frames.size()), frames);
    QCOMPARE(clip.width, start.width() + (start.width() & 1));
    QCOMPARE(clip.height, start.height() + (start.height() & 1));
    QVERIFY(std::abs(clip.duration - frames / 20.0) < 1e-3);
    // Its first frame is the frame shown when it began (within the codec's loss).
    const QImage first = QImage(clip.frames[0].data(), clip.width, clip.height, QImage::Format_RGBA8888)
                             .copy(0, 0, start.width(), start.height());
    const double difference = agim_test::mean_rgb_difference(rgba_of(first), rgba_of(start));
    QVERIFY2(difference < 2.5, qPrintable(QString::number(difference)));
    // A whole cycle later the morph is back in the stage and at the step where the export began
    // (a stage hands over to the next before its weight reaches 1, so a few pixels may differ).
    QCOMPARE(window->sequencer.current_model_id, model_start);
    const double drift =
        agim_test::mean_rgb_difference(rgba_of(window->Render_Image(QSize())), rgba_of(start));
    QVERIFY2(drift < 0.05, qPrintable(QString::number(drift)));
  }

  void cancellingRemovesWhatWasWritten() {
    open_sequence();
    window->Step_BT_Click();
    window->Step_BT_Click();
    window->r_time = 30.0f;
    const int from = window->sequencer.Stage_From(), step = window->sequencer.Stage_Step();
    for (const QString& target : {scratch("cancel.gif"), scratch("frames")}) {
      ExportSettings settings;
      settings.target = target;
      settings.size = QSize(160, 120);
      QString error;
      QVERIFY2(window->exportMorph_Dialog_Ok(settings, &error), qPrintable(error));
      QTRY_VERIFY_WITH_TIMEOUT(window->Export_Job()->Frames_Done() >= 3, 30000);
      auto* progress = window->findChild<QProgressDialog*>("Export_Progress");
      QVERIFY(progress);
      auto* cancel = progress->findChild<QPushButton*>();
      QVERIFY(cancel);
      QCOMPARE(cancel->text(), QString("Cancel"));
      cancel->click();
      QVERIFY(!window->Export_Job()->Running());
      QVERIFY2(status().contains("cancelled"), qPrintable(status()));
      QVERIFY(!QFile::exists(target + ".partial"));
      QVERIFY(!QFile::exists(target + "/frame_0000.png"));
      QVERIFY(!QFile::exists(target) || QFileInfo(target).isDir());
      // The view is back where the export began.
      QCOMPARE(window->sequencer.Stage_From(), from);
      QCOMPARE(window->sequencer.Stage_Step(), step);
      QCOMPARE(window->r_time, 30.0f);
    }
  }

  void imageDialogAsksForANameAndGivesItAnExtension() {
    Tessavine::ExportSettingsDialog dialog(Tessavine::ExportSettingsDialog::Kind::Image, QSize(200, 100),
                                           window.get());
    dialog.show();
    auto* target = dialog.findChild<QLineEdit*>("target");
    auto* problem = dialog.findChild<QLabel*>("problem");
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(target && problem && ok);
    ok->click();
    QVERIFY(dialog.isVisible());
    QVERIFY(problem->isVisible() && problem->text().contains("file name"));
    const struct {
      const char* typed;
      const char* written;
    } cases[] = {{"picture", "picture.png"},
                 {"shot.png", "shot.png"},
                 {"dir.v2/frame", "dir.v2/frame.png"},
                 {" spaced ", "spaced.png"},
                 {"keep.jpg", "keep.jpg"}};
    for (const auto& c : cases) {
      target->setText(c.typed);
      dialog.setResult(QDialog::Rejected);
      dialog.show();
      ok->click();
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(dialog.Settings().target, QString(c.written));
    }
  }

  void exportAsGlbWritesTheMorphAsGltfAtOnce() {
    open_sequence();
    window->Set_Colour_Mode(agim::ColourMode::Level);
    ExportSettings settings;
    settings.target = scratch("morph.glb");
    QString error;
    QVERIFY2(window->exportMorph_Dialog_Ok(settings, &error), qPrintable(error));
    QVERIFY(!window->findChild<QProgressDialog*>("Export_Progress"));
    QVERIFY2(
        status().startsWith("Exported the morph to " + settings.target + " (2 models as morph targets, "),
        qPrintable(status()));
    QVERIFY2(status().endsWith(", 34 steps)"), qPrintable(status()));
    QFile file(settings.target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("glTF"));
    QVERIFY(bytes.contains("\"colour\":\"level\""));         // the colouring shown
    QVERIFY(!bytes.contains("\"Turntable\",\"samplers\""));  // not turning: no turntable animation

    // A model of a layout with no known correspondence to the first's (two patches) joins the
    // sequence: refused, nothing written. (A cube-sphere model of another resolution is
    // resampled to the sequence's layout as it joins, and exports.)
    const QString other_file = scratch("other-layout.agim");
    std::string write_error;
    QVERIFY2(
        agim::Write_AGIM_File(*agim::test::tagged_model(7), other_file.toStdString().c_str(), &write_error),
        write_error.c_str());
    window->openAGIM_FileDialog_FileOk(QStringList{other_file});
    QVERIFY(window->Wait_For_Load());
    settings.target = scratch("two-layouts.glb");
    QVERIFY(!window->exportMorph_Dialog_Ok(settings, &error));
    QVERIFY2(error.contains("share one patch layout"), qPrintable(error));
    QCOMPARE(status(), error);
    QVERIFY(!QFile::exists(settings.target));
  }

  void exportErrorsNameTheTarget() {
    ExportSettings settings;
    settings.target = scratch("nothing.mp4");
    QString error;
    QVERIFY(!window->exportMorph_Dialog_Ok(settings, &error));
    QVERIFY2(error.contains("Open a model sequence"), qPrintable(error));

    open_sequence();
    std::ofstream(scratch("blocker").toStdString()) << "a file";
    settings.target = scratch("blocker/clip.mp4");
    QVERIFY(!window->exportMorph_Dialog_Ok(settings, &error));
    QVERIFY2(error.startsWith(settings.target + ": cannot open for writing"), qPrintable(error));
    QCOMPARE(status(), error);
    QVERIFY(!window->Export_Job()->Running());
    QVERIFY(!window->findChild<QProgressDialog*>("Export_Progress"));
  }
};

QTEST_MAIN(ExportTest)
#include "export_test.moc"
