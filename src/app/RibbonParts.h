// RibbonParts: the few widget shapes the window's ribbon stand-in is made of (a command button,
// a tab holding one button group), shared by the window and the parts that add their groups.
#pragma once

#include <QString>

class QGroupBox;
class QToolButton;
class QWidget;

namespace Tessavine {

// A ribbon command button named `name`: caption under its picture (if any), flat until hovered.
QToolButton* Ribbon_Button(const QString& name, const QString& caption, QWidget* parent);
// The same, caption only (no picture).
QToolButton* Ribbon_Text_Button(const QString& name, const QString& caption, QWidget* parent);
// A tab of the ribbon: the tab page `tab_name` holds its panel `panel_name` (returned in
// `panel`), the panel its button group at the left.
QWidget* Ribbon_Tab(const QString& tab_name, const QString& panel_name, QWidget** panel, QGroupBox* group);

}  // namespace Tessavine
