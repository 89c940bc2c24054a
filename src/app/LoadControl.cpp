#include "app/LoadControl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>
#include <string>

#include "app/Form1.h"
#include "app/StatusLine.h"
#include "app/UlBrelixControl.h"

namespace Tessavine {

LoadControl::LoadControl(MorphSequencer& sequencer, Brelix::UlBrelixControl* viewer, StatusLine& status,
                         QObject* parent)
    : QObject(parent), sequencer_(sequencer), viewer_(viewer), status_(status) {
  Load_timer = new QTimer(this);
  Load_timer->setObjectName("Load_timer");
  Load_timer->setInterval(10);
  connect(Load_timer, &QTimer::timeout, this, [this] { Poll(); });
}

LoadControl::~LoadControl() {
  // Workers still preparing files finish before the window goes; their models are dropped.
  loader_.reset();
  retiring_.clear();
}

void LoadControl::Open(const QStringList& names) {
  if (names.isEmpty()) return;
  queued_.append(names);
  if (loader_ == nullptr) start_next();
}

void LoadControl::start_next() {
  if (queued_.isEmpty()) return;
  names_ = queued_.takeFirst();
  std::vector<std::string> narrow;
  narrow.reserve(static_cast<std::size_t>(names_.size()));
  for (const QString& name : names_) {
    std::string s;
    MarshalString(name, s);
    narrow.push_back(std::move(s));
  }
  // The files join the sequence in its first model's patch layout, resampled by the workers.
  agim::OneLayout one_layout;
  const int first = sequencer_.Next_With_Patches(static_cast<int>(sequencer_.AGIM_Model_Set.size()) - 1);
  if (first >= 0) one_layout.first = sequencer_.AGIM_Model_Set[static_cast<std::size_t>(first)].get();
  loader_ = std::make_unique<agim::ModelLoader>(std::move(narrow), 0, /*background=*/true, one_layout);
  first_new_ = sequencer_.AGIM_Model_Set.size();
  into_empty_ = first_new_ == 0;
  joined_ = 0;
  uploaded_count_ = 0;
  uploaded_bytes_ = 0;
  show_progress();
  if (Started) Started();
  Load_timer->start();
}

void LoadControl::Poll() {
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
    With_Viewer_Context([this] {
      agim::PreparedModel m = std::move(to_upload_.front());
      to_upload_.pop_front();
      // Each file's console lines come out together, in the opening's order.
      m.Emit_Lines();
      m.model->Upload_Strip_Buffers();
      // The view draws from its own surface data: the strips and their buffer objects would only
      // hold memory once the upload has reported on them.
      m.model->Release_Strip_Buffers();
      uploaded_bytes_ += loader_->File_Bytes(uploaded_count_++);
      uploaded_.push_back(std::move(m));
    });
    // The first model to show need not wait for the rest.
    if (into_empty_ && joined_ == 0 && uploaded_count_ < loader_->Total() &&
        uploaded_.back().model->element_count > 0) {
      QStringList rejected;
      join_uploaded(rejected);
      status_.Show_Message(
          QString("First model shown, %1 more loading").arg(loader_->Total() - uploaded_count_), rejected);
      if (Opened) Opened();
    }
  }
  show_progress();
  if (uploaded_count_ == loader_->Total()) finish();
}

QStringList LoadControl::Pending() const {
  QStringList files;
  if (loader_ != nullptr) files = names_.mid(joined_);
  for (const QStringList& opening : queued_) files += opening;
  return files;
}

void LoadControl::show_progress() {
  const std::uint64_t total = loader_->Total_Bytes();
  if (total == 0) {
    // No sizes to go by (pipes): whole files.
    status_.Show_Progress("Loading", static_cast<long long>(std::max(loader_->Prepared(), uploaded_count_)),
                          static_cast<long long>(loader_->Total()), true);
    return;
  }
  // Reading and preparing a file is most of its load, its upload the rest.
  const std::uint64_t done = loader_->Bytes_Done() / 10 * 9 + uploaded_bytes_ / 10;
  status_.Show_Progress("Loading", static_cast<long long>(done), static_cast<long long>(total), true);
}

void LoadControl::join_uploaded(QStringList& status) {
  std::vector<std::unique_ptr<AGIM>> models;
  std::vector<std::string> names;
  std::vector<std::string> resampled_from;
  for (agim::PreparedModel& m : uploaded_) {
    if (!m.model->load_error.empty()) status << QString::fromLocal8Bit(m.model->load_error.c_str());
    models.push_back(std::move(m.model));
    names.push_back(std::move(m.file));
    resampled_from.push_back(std::move(m.resampled_from));
  }
  uploaded_.clear();
  joined_ += static_cast<int>(models.size());
  sequencer_.Append_Models(std::move(models), std::move(names), std::move(resampled_from));
}

void LoadControl::finish() {
  const int opened = static_cast<int>(loader_->Total());
  QStringList status;
  // The reasons of the files that joined early come first, in the opening's order.
  for (std::size_t i = 0; i < static_cast<std::size_t>(joined_); ++i) {
    const AGIM& m = *sequencer_.AGIM_Model_Set.at(first_new_ + i);
    if (!m.load_error.empty()) status << QString::fromLocal8Bit(m.load_error.c_str());
  }
  join_uploaded(status);
  joined_ = 0;
  loader_.reset();
  status_.Hide_Progress();
  if (retiring_.empty() && queued_.isEmpty()) Load_timer->stop();

  // What became of this opening's layouts: resampled to the sequence's, or cut to.
  const std::string layout = sequencer_.Layout_Difference(first_new_);
  if (!layout.empty()) status << QString::fromLocal8Bit(layout.c_str());
  const int rejected = sequencer_.Rejected_Count();
  QString summary = QString("Opened %1 file(s); %2 model(s) in the sequence")
                        .arg(opened)
                        .arg(sequencer_.AGIM_Model_Set.size());
  if (rejected > 0) summary += QString(", %1 rejected").arg(rejected);
  status_.Show_Message(summary, status);
  if (Opened) Opened();
  start_next();
}

void LoadControl::Cancel() {
  queued_.clear();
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
    // The models that joined an empty sequence early leave with the rest.
    if (joined_ > 0 && into_empty_) sequencer_.Close();
  });
  const bool emptied = joined_ > 0;
  joined_ = 0;
  if (emptied && Opened) Opened();
  status_.Hide_Progress();
  if (retiring_.empty()) Load_timer->stop();
}

void LoadControl::With_Viewer_Context(const std::function<void()>& work) {
  const bool has_context = viewer_->context() != nullptr;
  if (has_context) viewer_->makeCurrent();
  work();
  if (has_context) viewer_->doneCurrent();
}

bool LoadControl::Wait(int timeout_ms) {
  QDeadlineTimer deadline(timeout_ms);
  while (Is_Loading()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (Is_Loading() && !Load_timer->isActive()) Poll();
  }
  return true;
}

}  // namespace Tessavine
