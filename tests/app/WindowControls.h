// The window tests' way to a control: a child of the shown window found by its object name.
#pragma once

#include <QObject>
#include <QtGlobal>

namespace agim::test {

// The child of `window` named `name`; null, with a warning naming it, when there is none.
template <class T>
T* find_control(const QObject& window, const char* name) {
  T* c = window.findChild<T*>(name);
  if (c == nullptr) qWarning("no control named %s", name);
  return c;
}

}  // namespace agim::test
