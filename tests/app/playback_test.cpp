// The window's playback controls under a display: keyboard shortcuts, dropping files, the
// stage indicator after known ticks, the timeline, cancelling a slow load, and closing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cstdlib>
#include <memory>

#include "AppTestFiles.h"
#include "KeepGLDriverLoaded.h"
#include "WindowControls.h"
#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/SequencePanel.h"
#include "app/UlBrelixControl.h"
#include "model/SystemConstants.h"

using Tessavine::Form1;

namespace {

const agim::SampleLayout kSmall{1, 3, 1};

// Sends a drop of `files` onto the viewer, as a file manager does.
void drop_files(QWidget* target, const QStringList& files) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& f : files) urls << QUrl::fromLocalFile(f);
  mime.setUrls(urls);
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target->window(), &enter);
  QVERIFY(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target->window(), &drop);
  QVERIFY(drop.isAccepted());
}

}  // namespace

class PlaybackTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<Form1> window;

  template <class T>
  T* control(const char* name) {
    return agim::test::find_control<T>(*window, name);
  }

  void open(const QStringList& files) {
    window->openAGIM_FileDialog_FileOk(files);
    QVERIFY(window->Wait_For_Load());
  }

  QStringList three() {
    return agim::test::write_sample_files(
        "playback", {agim::SampleShape::Sphere, agim::SampleShape::RoundedCube, agim::SampleShape::Twisted},
        kSmall);
  }

 private slots:
  void init() {
    window = std::make_unique<Form1>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
  }
  void cleanup() { window.reset(); }
  void cleanupTestCase() { agim::test::keep_gl_driver_loaded(); }

  void shortcutsDriveTheWindow() {
    open(three());
    MorphSequencer& seq = window->sequencer;
    auto* morph = control<QTimer>("Morph_timer");
    QWidget* w = window.get();

    QTest::keyClick(w, Qt::Key_Space);
    QVERIFY(morph->isActive());
    QTest::keyClick(w, Qt::Key_Space);
    QVERIFY(!morph->isActive());

    const int step = seq.Stage_Step();
    QTest::keyClick(w, Qt::Key_Right);
    QCOMPARE(seq.Stage_Step(), step + 1);
    QVERIFY(!morph->isActive());

    QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(seq.current_model_id, 1);
    QCOMPARE(seq.Stage_Step(), 0);
    QTest::keyClick(w, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Left, Qt::ControlModifier);
    QCOMPARE(seq.current_model_id, 2);  // previous wraps round

    auto* rotate = control<QTimer>("Rotate_timer");
    QTest::keyClick(w, Qt::Key_R);
    QVERIFY(rotate->isActive());
    QTest::keyClick(w, Qt::Key_R);
    QVERIFY(!rotate->isActive());

    auto* wire = control<QCheckBox>("Wire_frame_CheckBT");
    QTest::keyClick(w, Qt::Key_W);
    QVERIFY(wire->isChecked());
    QTest::keyClick(w, Qt::Key_W);
    QVERIFY(!wire->isChecked());

    // F and Home frame the model again after the camera moved away.
    Brelix::ViewerCamera& camera = window->Viewer()->Camera();
    for (Qt::Key key : {Qt::Key_F, Qt::Key_Home}) {
      camera.Zoom(4.0);
      const double zoomed = camera.Distance();
      QTest::keyClick(w, key);
      QVERIFY(std::abs(camera.Distance() - zoomed) > 1e-9);
    }

    // C toggles the crack-free box when the window has one.
    auto* crack = window->findChild<QCheckBox*>("Crack_Free");
    if (crack != nullptr) {
      const bool before = crack->isChecked();
      QTest::keyClick(w, Qt::Key_C);
      QCOMPARE(crack->isChecked(), !before);
    }

    // Ctrl+W closes the sequence; Ctrl+Q closes the window.
    QTest::keyClick(w, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(seq.AGIM_Model_Set.empty());
    QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!window->isVisible());
  }

  void dropAppendsFilesInOrder() {
    const QStringList files = three();
    // Dropped while an opening still loads: they follow it.
    window->openAGIM_FileDialog_FileOk({files[2]});
    drop_files(window->Viewer(), {files[0], files[1]});
    QVERIFY(window->Wait_For_Load());
    MorphSequencer& seq = window->sequencer;
    QCOMPARE(seq.AGIM_Model_Set.size(), std::size_t(3));
    QCOMPARE(QString::fromStdString(seq.Model_Name(0)), files[2]);
    QCOMPARE(QString::fromStdString(seq.Model_Name(1)), files[0]);
    QCOMPARE(QString::fromStdString(seq.Model_Name(2)), files[1]);
    // Something that is not a file is refused.
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &enter);
    QVERIFY(!enter.isAccepted());
  }

  void indicatorTellsWhatIsShowingAfterKnownTicks() {
    QVERIFY(window->Indicator_Text().startsWith("No models"));
    const QString missing = QString(AGIM_TEST_TMP) + "/playback-missing.agim";
    QFile::remove(missing);
    QStringList files = three();
    files.prepend(missing);  // a rejected first file
    open(files);
    QVERIFY2(window->Status_Message().contains("1 rejected"), qPrintable(window->Status_Message()));
    for (int t = 0; t < 5; ++t) window->Morph_timer_Tick();
    window->Update_Indicator();
    const QString text = window->Indicator_Text();
    QVERIFY2(text.startsWith(QString::fromUtf8(
                 "Model 2 of 4: 0-sphere.agim \u2192 1-rounded-cube.agim | step 5 of 17 | ")),
             qPrintable(text));
    // 6 patches at levels 2 .. 3: what the shaded pass draws.
    const agim::DrawnCounts drawn = agim::Count_Drawn(window->sequencer.Morph_instance->Get_Current_AGIM());
    QVERIFY(text.endsWith(QString(" | 6 patches, %1 triangles | 1 rejected").arg(drawn.triangles)));
    QVERIFY(text.contains(" fps | "));
    for (int t = 0; t < 12; ++t) window->Morph_timer_Tick();
    window->Update_Indicator();
    QVERIFY2(window->Indicator_Text().startsWith(
                 QString::fromUtf8("Model 3 of 4: 1-rounded-cube.agim \u2192 2-twisted.agim | step 0 of 17")),
             qPrintable(window->Indicator_Text()));
    // The timeline has a position per step of every stage, follows the stage and jumps where
    // it is moved.
    auto* slider = control<QSlider>("Timeline_Slider");
    QCOMPARE(slider->maximum(), 4 * agim::kStageSteps - 1);
    QCOMPARE(slider->value(), 2 * agim::kStageSteps);
    slider->setValue(3 * agim::kStageSteps);
    QCOMPARE(window->sequencer.current_model_id, 3);
    QVERIFY(window->Indicator_Text().startsWith(
        QString::fromUtf8("Model 4 of 4: 2-twisted.agim \u2192 0-sphere")));
    // A click on the track jumps where it lands, to the model and the step under the pointer.
    const QPoint at(slider->width() * 2 / 5, slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, at);
    const int value = slider->value();
    QVERIFY2(std::abs(value - slider->maximum() * 2 / 5) <= agim::kStageSteps / 2,
             qPrintable(QString::number(value)));
    QCOMPARE(window->sequencer.Stage_From(), value / agim::kStageSteps);
    QCOMPARE(window->sequencer.Stage_Step(), value % agim::kStageSteps);

    // Hovering the menu (a status tip) leaves the indicator and the message in place.
    const QString message = window->Status_Message();
    QStatusTipEvent tip("");
    QCoreApplication::sendEvent(window.get(), &tip);
    window->statusBar()->showMessage("hover");
    QVERIFY(control<QLabel>("Stage_Indicator")->isVisible());
    QCOMPARE(window->Status_Message(), message);
  }

  void speedAndLoopControls() {
    open(three());
    auto* morph = control<QTimer>("Morph_timer");
    auto* speed = control<QDoubleSpinBox>("Speed_Box");
    const struct {
      double speed;
      int interval;
    } cases[] = {{1.0, 50}, {0.25, 200}, {4.0, 13}, {2.0, 25}, {0.1, 200}, {10.0, 13}};
    for (const auto& c : cases) {
      speed->setValue(c.speed);
      QCOMPARE(morph->interval(), c.interval);
    }
    QCOMPARE(Morph_Interval_Ms(0.5), 100);
    QCOMPARE(Morph_Interval_Ms(1.0), 50);

    // Unchecking loop plays once: the timer stops at the last model.
    speed->setValue(4.0);
    auto* loop = control<QCheckBox>("Loop_CheckBT");
    loop->click();
    QVERIFY(!window->sequencer.Loop());
    QTest::mouseClick(control<QToolButton>("play_buttonitem"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!morph->isActive(), 10000);
    QCOMPARE(window->sequencer.current_model_id, 2);
    QVERIFY(window->sequencer.At_End());
  }

  void cancelOfASlowLoadLeavesTheSetAsBefore() {
    const QStringList first = three();
    open(first);
    const std::size_t before = window->sequencer.AGIM_Model_Set.size();
    const int index = window->sequencer.current_model_id;
    // Large files take a while; cancel while they load.
    const QStringList big = agim::test::write_sample_files(
        "playback-big",
        {agim::SampleShape::Sphere, agim::SampleShape::Ellipsoid, agim::SampleShape::BumpySphere,
         agim::SampleShape::Twisted, agim::SampleShape::Sphere, agim::SampleShape::Ellipsoid},
        agim::SampleLayout{3, 7, 2});
    window->openAGIM_FileDialog_FileOk(big);
    QVERIFY(window->Is_Loading());
    QVERIFY(control<QProgressBar>("Load_Progress")->isVisible());
    auto* cancel = control<QToolButton>("Load_Cancel_BT");
    QVERIFY(cancel->isVisible());
    QTest::qWait(30);
    window->grab().save(QString(AGIM_TEST_ARTIFACTS) + "/loading.png");
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!window->Is_Loading());
    QVERIFY(!control<QProgressBar>("Load_Progress")->isVisible());
    QCOMPARE(window->sequencer.AGIM_Model_Set.size(), before);
    QCOMPARE(window->sequencer.current_model_id, index);
    for (std::size_t k = 0; k < before; ++k)
      QCOMPARE(QString::fromStdString(window->sequencer.Model_Name(k)), first[static_cast<int>(k)]);
    QVERIFY(window->Status_Message().contains("cancelled"));
    // The window stays usable: another opening loads as usual.
    open({first[0]});
    QCOMPARE(window->sequencer.AGIM_Model_Set.size(), before + 1);
  }

  void theFirstModelShowsWhileTheRestLoad() {
    // The second file is a pipe whose writer holds back: the opening cannot finish until the
    // model is sent. (Opened for reading and writing, so the open does not wait for a reader.)
    const QStringList models = agim::test::write_sample_files(
        "playback-early", {agim::SampleShape::Sphere, agim::SampleShape::Twisted},
        agim::SampleLayout{1, 3, 1});
    const QString fifo = QString(AGIM_TEST_TMP) + "/playback-early/held.agim";
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR);
    QVERIFY(writer >= 0);
    auto* progress = control<QProgressBar>("Load_Progress");

    window->openAGIM_FileDialog_FileOk({models[0], fifo, models[1]});
    // The first model joins and shows at once; the opening goes on loading.
    QTRY_COMPARE(window->sequencer.AGIM_Model_Set.size(), std::size_t(1));
    QVERIFY(window->Is_Loading());
    QVERIFY(window->sequencer.Shown_Model() != nullptr && window->sequencer.Shown_Model()->element_count > 0);
    QVERIFY2(window->Indicator_Text().startsWith("Model 1 of 1"), qPrintable(window->Indicator_Text()));
    QVERIFY(window->Status_Message().startsWith("First model shown, 2 more loading"));
    // Progress counts bytes: the first file is in, the pipe's are not known.
    QVERIFY2(progress->value() > 0 && progress->value() < 1000,
             qPrintable(QString::number(progress->value())));

    // Sent, the pipe's model joins in its place and the opening completes.
    QFile source(models[1]);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    QVERIFY(text.size() < 65536);  // fits the pipe: the write does not wait for the reader
    QCOMPARE(::write(writer, text.constData(), static_cast<std::size_t>(text.size())), text.size());
    ::close(writer);
    QVERIFY(window->Wait_For_Load());
    QCOMPARE(window->sequencer.AGIM_Model_Set.size(), std::size_t(3));
    for (int k = 0; k < 3; ++k)
      QCOMPARE(QString::fromStdString(window->sequencer.Model_Name(static_cast<std::size_t>(k))),
               (QStringList{models[0], fifo, models[1]})[k]);
    QVERIFY(window->sequencer.Has_Patches(1));
    QVERIFY(window->Status_Message().startsWith("Opened 3 file(s); 3 model(s)"));

    // Cancelled, an opening into an empty window leaves it empty again.
    control<QAction>("buttonItem7")->trigger();
    const int held = ::open(QFile::encodeName(fifo).constData(), O_RDWR);
    QVERIFY(held >= 0);
    window->openAGIM_FileDialog_FileOk({models[0], fifo});
    QTRY_COMPARE(window->sequencer.AGIM_Model_Set.size(), std::size_t(1));
    QTest::mouseClick(control<QToolButton>("Load_Cancel_BT"), Qt::LeftButton);
    ::close(held);
    QVERIFY(!window->Is_Loading());
    QVERIFY(window->sequencer.AGIM_Model_Set.empty());
    QVERIFY(window->Indicator_Text().startsWith("No models"));
    QFile::remove(fifo);
  }

  void sequencePanelListsJumpsRemovesAndMoves() {
    QStringList files = three();
    const QString bad = QString(AGIM_TEST_TMP) + "/playback/not-a-model.agim";
    {
      QFile f(bad);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("this is not a model\n");
    }
    files.insert(1, bad);
    open(files);
    MorphSequencer& seq = window->sequencer;
    auto* dock = control<QDockWidget>("Sequence_Panel");
    auto* list = control<Tessavine::SequenceList>("Sequence_List");
    QVERIFY(!dock->isVisible());
    // F9 shows it; so does a click on the model field of the status line.
    QTest::keyClick(window.get(), Qt::Key_F9);
    QVERIFY(dock->isVisible());
    dock->hide();
    QTest::mouseClick(control<QLabel>("Stage_Indicator"), Qt::LeftButton);
    QVERIFY(dock->isVisible());
    window->Indicator_timer_Tick();
    const auto names = [&] {
      QStringList n;
      for (int k = 0; k < list->topLevelItemCount(); ++k) n << list->topLevelItem(k)->toolTip(1);
      return n;
    };
    QCOMPARE(names(), files);
    QCOMPARE(list->topLevelItem(0)->text(2), QString("6"));
    QVERIFY(list->topLevelItem(0)->font(1).bold());  // the stage starts from it
    QVERIFY2(list->topLevelItem(1)->text(4).startsWith("rejected: 1:1: expected the patch count"),
             qPrintable(list->topLevelItem(1)->text(4)));
    QCOMPARE(list->topLevelItem(1)->text(2), QString());
    QCOMPARE(list->topLevelItem(2)->text(4), QString("ready"));

    // A click on a row shows that model.
    const auto click_row = [&](int row) {
      const QRect rect = list->visualItemRect(list->topLevelItem(row));
      QVERIFY(list->viewport()->rect().contains(rect.topLeft() + QPoint(8, rect.height() / 2)));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(8, rect.height() / 2));
    };
    QVERIFY(QTest::qWaitForWindowExposed(list));
    click_row(3);
    QCOMPARE(seq.Stage_From(), 3);
    QCOMPARE(seq.Stage_Step(), 0);
    QVERIFY(list->topLevelItem(3)->font(1).bold());

    // Delete removes the selected models; the one shown stays shown.
    click_row(1);
    QCOMPARE(seq.Stage_From(), 2);  // the rejected file has nothing to show: the next model
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(seq.AGIM_Model_Set.size(), std::size_t(3));
    QCOMPARE(names(), (QStringList{files[0], files[2], files[3]}));
    QCOMPARE(seq.Stage_From(), 1);
    QCOMPARE(QString::fromStdString(seq.Model_Name(1)), files[2]);
    QVERIFY2(window->Status_Message().contains("Removed \"not-a-model.agim\""),
             qPrintable(window->Status_Message()));

    // A row dropped below the last one moves its model to the end; Alt+Up moves it back one.
    list->setCurrentItem(list->topLevelItem(0));
    {
      // Where a drop below the middle of the last row puts the first row (Qt delivers a drop
      // only from a drag of its own, so the list's drop handler is called as a drop calls it).
      const QRect last = list->visualItemRect(list->topLevelItem(2));
      const QRect first = list->visualItemRect(list->topLevelItem(0));
      QCOMPARE(list->Drop_Position(0, QPoint(last.left() + 8, last.bottom() - 1)), 2);
      QCOMPARE(list->Drop_Position(0, QPoint(last.left() + 8, last.top() + 1)), 1);
      QCOMPARE(list->Drop_Position(0, QPoint(first.left() + 8, first.bottom() - 1)), -1);  // where it is
      QCOMPARE(list->Drop_Position(2, QPoint(first.left() + 8, first.top() + 1)), 0);
      QCOMPARE(list->Drop_Position(1, QPoint(8, list->viewport()->height() - 2)), 2);  // below every row
      list->Move(0, list->Drop_Position(0, QPoint(last.left() + 8, last.bottom() - 1)));
    }
    QCOMPARE(names(), (QStringList{files[2], files[3], files[0]}));
    QVERIFY(list->topLevelItem(2)->isSelected());  // the moved model stays selected
    QCOMPARE(seq.Stage_From(), 0);                 // still the same model
    QCOMPARE(QString::fromStdString(seq.Model_Name(static_cast<std::size_t>(seq.Stage_From()))), files[2]);
    list->clearSelection();
    list->setCurrentItem(list->topLevelItem(2));
    QTest::keyClick(list, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(names(), (QStringList{files[2], files[0], files[3]}));
    QVERIFY(list->topLevelItem(1)->isSelected());

    // The edited sequence plays in its new order.
    seq.Jump_To(0);
    for (int k = 0; k < agim::kStageSteps; ++k) window->Step_BT_Click();
    QCOMPARE(QString::fromStdString(seq.Model_Name(static_cast<std::size_t>(seq.Stage_From()))), files[0]);

    // While files load they are listed as loading, and the sequence cannot change.
    const QString fifo = QString(AGIM_TEST_TMP) + "/playback/held.agim";
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int held = ::open(QFile::encodeName(fifo).constData(), O_RDWR);
    QVERIFY(held >= 0);
    window->openAGIM_FileDialog_FileOk({fifo});
    QVERIFY(window->Is_Loading());
    window->Indicator_timer_Tick();
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(3)->text(4), QString("loading"));
    QVERIFY(!(list->topLevelItem(3)->flags() & Qt::ItemIsSelectable));
    QVERIFY(!window->Remove_Models({0}));
    QVERIFY(!window->Move_Model(0, 1));
    QCOMPARE(seq.AGIM_Model_Set.size(), std::size_t(3));
    QVERIFY(window->Status_Message().contains("once its files are in"));
    QTest::mouseClick(control<QToolButton>("Load_Cancel_BT"), Qt::LeftButton);
    ::close(held);
    QFile::remove(fifo);
    window->Indicator_timer_Tick();
    QCOMPARE(list->topLevelItemCount(), 3);

    // Removing every model leaves the window as a close does.
    QVERIFY(window->Remove_Models({0, 1, 2}));
    QVERIFY(seq.AGIM_Model_Set.empty());
    QCOMPARE(list->topLevelItemCount(), 0);
    QVERIFY(window->Indicator_Text().startsWith("No models"));
  }

  void closeLeavesTheWindowAsAtStartUp() {
    open(three());
    window->buttonItem14_Click();
    QTest::qWait(120);
    control<QAction>("buttonItem7")->trigger();
    QVERIFY(window->sequencer.AGIM_Model_Set.empty());
    QCOMPARE(window->sequencer.num_of_AGIM, 0);
    QCOMPARE(window->sequencer.current_model_id, 0);
    QVERIFY(!control<QTimer>("Morph_timer")->isActive());
    QVERIFY(!control<QSlider>("Timeline_Slider")->isEnabled());
    QVERIFY(window->Indicator_Text().startsWith("No models"));
    // Opening again frames and shows the new first model.
    open(three());
    QCOMPARE(window->sequencer.AGIM_Model_Set.size(), std::size_t(3));
    QCOMPARE(window->sequencer.Stage_From(), 0);
  }

  void everyControlSaysWhatItDoes() {
    for (const char* name :
         {"play_buttonitem", "stop_buttonItem", "Wire_frame_CheckBT", "Read_ViewPortBT", "Save_ViewPortBT",
          "Rotate", "ViewAll_BT", "office2007StartButton1", "Step_BT", "Timeline_Slider", "Speed_Box",
          "Loop_CheckBT", "Load_Progress", "Load_Cancel_BT", "Stage_Indicator", "ulbrelixControl1"}) {
      QWidget* w = control<QWidget>(name);
      QVERIFY2(w != nullptr && !w->toolTip().isEmpty(), name);
    }
    for (const char* name : {"OpenAGIM_buttonItem", "buttonItem7", "buttonItem12", "buttonItem13"})
      QVERIFY2(!control<QAction>(name)->toolTip().isEmpty(), name);
  }

  void fileDialogsRememberTheFolderForTheSessionOnly() {
    const QStringList files = three();
    open(files);
    auto* dialog = window->findChild<QFileDialog*>("openAGIM_FileDialog");
    QCOMPARE(dialog->directory().absolutePath(), QFileInfo(files[0]).absolutePath());
    QCOMPARE(dialog->nameFilters(), (QStringList{"Model files (*.agim)", "All files (*)"}));
    for (const char* name : {"openViewPort_FileDialog", "saveViewPort_FileDialog"})
      QVERIFY(window->findChild<QFileDialog*>(name)->nameFilters().contains("Camera files (*.json)"));
    // The dialogs' own settings never reach the user's configuration folder.
    const QString settings = QSettings(QSettings::UserScope, "QtProject").fileName();
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY2(!settings.startsWith(config + "/"), qPrintable(settings));
  }

  void commandLineHelpVersionAndErrors() {
    const struct {
      QStringList args;
      int exit_code;
      const char* says;
    } cases[] = {
        {{"v", "--help"}, 0, "--speed"},
        {{"v", "-h"}, 0, "--colour"},
        {{"v", "--version"}, 0, "agim-viewer 0."},
        {{"v", "--bogus"}, 2, "unknown option --bogus"},
        {{"v", "-x", "a.agim"}, 2, "unknown option -x"},
        {{"v", "--speed", "9"}, 2, "--speed"},
        {{"v", "--speed", "fast"}, 2, "fast"},
        {{"v", "--speed"}, 2, "speed"},
        {{"v", "--colour", "pink"}, 2, "pink"},
    };
    for (const auto& c : cases) {
      const Tessavine::CommandLine r = Tessavine::Parse_Command_Line(c.args);
      QCOMPARE(r.exit_code, c.exit_code);
      QVERIFY2(r.text.contains(c.says), qPrintable(r.text));
      QCOMPARE(r.to_stderr, c.exit_code != 0);
    }
    const Tessavine::CommandLine ok = Tessavine::Parse_Command_Line(
        {"v", "--speed", "0.25", "--once", "--crack-free", "--colour", "level", "--", "-h.agim"});
    QCOMPARE(ok.exit_code, -1);
    QCOMPARE(ok.options.speed, 0.25);
    QVERIFY(ok.options.once && ok.options.crack_free);
    QCOMPARE(ok.options.colour, QString("level"));
    QCOMPARE(ok.options.files, QStringList{"-h.agim"});
  }
};

QTEST_MAIN(PlaybackTest)
#include "playback_test.moc"
