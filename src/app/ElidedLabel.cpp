/*
 * Keeps the whole text in text_ and shows an elided copy of it, rebuilt whenever the text changes
 * and on every resize.
 */
#include "app/ElidedLabel.h"

#include <QFontMetrics>
#include <QMouseEvent>

namespace Tessavine {

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent) : QLabel(parent), mode_(mode) {
  setTextFormat(Qt::PlainText);
  // The label takes the width its layout gives it, whatever its text.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setMinimumWidth(20);
}

void ElidedLabel::Set_Text(const QString& text) {
  // If the text is unchanged, the tooltip and the elision are not redone.
  if (text == text_) return;
  text_ = text;
  setToolTip(text);
  show_fitting();
}

void ElidedLabel::Fit_Width_To(const QString& sample) {
  // The width is the sample's advance, plus the margin on both sides, plus 6 pixels of slack.
  const int width = fontMetrics().horizontalAdvance(sample) + 2 * margin() + 6;
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  setFixedWidth(width);
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  show_fitting();
}

void ElidedLabel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit Clicked();
  QLabel::mousePressEvent(event);
}

void ElidedLabel::show_fitting() {
  // The room is clamped at 0 so that a label narrower than its margins passes no negative width.
  const int room = std::max(0, contentsRect().width() - 2 * margin());
  setText(fontMetrics().elidedText(text_, mode_, room));
}

}  // namespace Tessavine
