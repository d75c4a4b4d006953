// The busy pointer over the window while a command or a tool runs. The
// pointer is the busy kind that still lets the user click (Abbruch works
// during a run). Nested runs nest; every way out of a scope (return,
// exception) puts the pointer back.
#pragma once

class TBusyPointer {
 public:
  TBusyPointer();
  ~TBusyPointer();
  TBusyPointer(const TBusyPointer&) = delete;
  TBusyPointer& operator=(const TBusyPointer&) = delete;
};

// While a message box is open during a run: the normal pointer over it.
class TNormalPointer {
 public:
  TNormalPointer();
  ~TNormalPointer();
  TNormalPointer(const TNormalPointer&) = delete;
  TNormalPointer& operator=(const TNormalPointer&) = delete;

 private:
  bool FPushed;
};
