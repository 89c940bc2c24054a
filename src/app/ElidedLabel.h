// ElidedLabel: a one-line label that keeps its whole text but shows what fits, with an ellipsis
// where it is cut, and the whole text as its tooltip. Its width never follows its text, so
// labels beside it stay where they are. A click on it is reported.
#pragma once

#include <QLabel>
#include <QString>

namespace Tessavine {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

  void Set_Text(const QString& text);  // the whole text; the label shows what fits
  const QString& Text() const { return text_; }
  // A fixed width that holds `sample` (the widest text expected) in the label's font.
  void Fit_Width_To(const QString& sample);

 signals:
  void Clicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void show_fitting();

  Qt::TextElideMode mode_;
  QString text_;
};

}  // namespace Tessavine
