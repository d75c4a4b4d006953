// The radio group of the operations.
#pragma once

#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QRadioButton;

// A group of radio buttons of which exactly one is selected, laid out in
// columns filled left to right, then top to bottom. Item i is the radio button
// with objectName "<group name>_<i>" (RadioGroupOps_0 .. RadioGroupOps_34).
class TRadioGroup : public QGroupBox {
 public:
  TRadioGroup(const QString& name, const QString& title, const QStringList& items, int columns,
              QWidget* parent);
  int ItemIndex() const;  // -1 when none is selected
  void SetItemIndex(int index);
  int Count() const { return int(FItems.size()); }
  QRadioButton* Item(int index) const { return FItems.at(size_t(index)); }

 private:
  void UpdateTabStop();
  QButtonGroup* FGroup;
  std::vector<QRadioButton*> FItems;
};
