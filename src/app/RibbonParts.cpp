/*
 * Makes the ribbon's widget shapes: a flat tool button with its caption under its picture, a
 * caption-only button built on that one, and a tab page whose zero-margin layout holds a single
 * panel carrying the given group at its left.
 */
#include "app/RibbonParts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

namespace Tessavine {

QToolButton* Ribbon_Button(const QString& name, const QString& caption, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  return b;
}

QToolButton* Ribbon_Text_Button(const QString& name, const QString& caption, QWidget* parent) {
  QToolButton* b = Ribbon_Button(name, caption, parent);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return b;
}

// The new panel is returned through `panel`. The stretch after the group keeps the group at its
// natural width, on the left, as the tab widens.
QWidget* Ribbon_Tab(const QString& tab_name, const QString& panel_name, QWidget** panel, QGroupBox* group) {
  auto* tab = new QWidget;
  tab->setObjectName(tab_name);
  auto* tab_layout = new QHBoxLayout(tab);
  tab_layout->setContentsMargins(0, 0, 0, 0);
  *panel = new QWidget(tab);
  (*panel)->setObjectName(panel_name);
  tab_layout->addWidget(*panel);
  auto* panel_layout = new QHBoxLayout(*panel);
  panel_layout->setContentsMargins(4, 0, 4, 4);
  panel_layout->addWidget(group);
  panel_layout->addStretch(1);
  return tab;
}

}  // namespace Tessavine
