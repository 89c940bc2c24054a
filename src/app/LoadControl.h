// LoadControl: opening model files in the background. Worker threads read and prepare the files
// of an opening while the window keeps painting and playing; each prepared model is uploaded
// here, in the opening's order, with the viewer's context current, and the opening joins the
// sequence when its last file is in. Into an empty sequence the first model with patches joins
// as soon as it is uploaded (with any rejected files before it), so the window shows it while
// the rest load; a cancel empties the sequence again. Progress counts the files' bytes, read
// as they are read. An opening made while another loads waits for it.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "morph/ModelLoader.h"
#include "morph/MorphSequencer.h"

class QTimer;

namespace Brelix {
class UlBrelixControl;
}

namespace Tessavine {

class StatusLine;

class LoadControl : public QObject {
  Q_OBJECT

 public:
  LoadControl(MorphSequencer& sequencer, Brelix::UlBrelixControl* viewer, StatusLine& status,
              QObject* parent = nullptr);
  ~LoadControl() override;

  // Queues the named files as the next models of the sequence and starts loading them when no
  // other opening loads.
  void Open(const QStringList& names);
  // Drops the load under way (the set stays as it was) and the queued openings.
  void Cancel();
  bool Is_Loading() const { return loader_ != nullptr || !queued_.isEmpty(); }
  // Files opened but not yet in the sequence: those of the load under way still to join, then
  // the queued openings', in order.
  QStringList Pending() const;
  // Processes events until no load is under way or queued; false on timeout.
  bool Wait(int timeout_ms);
  // Uploads prepared models and finishes a load; the load timer calls it.
  void Poll();
  // Forgets the layout notice given so far (the sequence was closed).
  // Runs `work` with the viewer's context current (models free their GPU buffers in it).
  void With_Viewer_Context(const std::function<void()>& work);

  // An opening joined the sequence (the status line and timeline follow).
  std::function<void()> Opened;
  // A load started (the window resets its paint-gap measure).
  std::function<void()> Started;

 private:
  void start_next();
  void finish();
  void show_progress();
  // Moves the uploaded models into the sequence; the number of rejected files among them goes
  // to `status` with their reasons.
  void join_uploaded(QStringList& status);

  MorphSequencer& sequencer_;
  Brelix::UlBrelixControl* viewer_;
  StatusLine& status_;
  QTimer* Load_timer = nullptr;  // polls the loader while files load

  std::unique_ptr<agim::ModelLoader> loader_;                 // the load under way
  std::vector<std::unique_ptr<agim::ModelLoader>> retiring_;  // cancelled, files under way
  QStringList names_;                                         // the files of the load under way
  std::deque<agim::PreparedModel> to_upload_;                 // prepared, waiting for their upload
  std::vector<agim::PreparedModel> uploaded_;                 // uploaded, waiting for the rest
  QList<QStringList> queued_;                                 // openings made while loading
  std::size_t first_new_ = 0;                                 // where the load under way joins the sequence
  bool into_empty_ = false;                                   // the sequence was empty when it started
  int joined_ = 0;                                            // its models that joined early
  std::size_t uploaded_count_ = 0;                            // its files uploaded so far
  std::uint64_t uploaded_bytes_ = 0;                          // and their sizes
};

}  // namespace Tessavine
