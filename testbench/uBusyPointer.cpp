// The busy pointer; see uBusyPointer.h.
#include "uBusyPointer.h"

#include <QApplication>
#include <QCursor>

// Construction pushes an override cursor onto the application's stack and destruction pops it, so
// these objects must end in reverse order of creation.
TBusyPointer::TBusyPointer() { QApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }

TBusyPointer::~TBusyPointer() { QApplication::restoreOverrideCursor(); }

// With no override active nothing is pushed, and FPushed stops the destructor popping.
TNormalPointer::TNormalPointer() : FPushed(QApplication::overrideCursor() != nullptr) {
  if (FPushed) QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

TNormalPointer::~TNormalPointer() {
  if (FPushed) QApplication::restoreOverrideCursor();
}
