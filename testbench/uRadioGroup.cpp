// The radio group; see uRadioGroup.h.
#include "uRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>
#include <algorithm>

TRadioGroup::TRadioGroup(const QString& name, const QString& title, const QStringList& items,
                         int columns, QWidget* parent)
    : QGroupBox(title, parent), FGroup(new QButtonGroup(this)) {
  setObjectName(name);
  FGroup->setExclusive(true);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 0, 6, 0);
  grid->setHorizontalSpacing(0);
  grid->setVerticalSpacing(0);
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    button->setObjectName(name + QLatin1Char('_') + QString::number(i));
    // The id is the item's index, so checkedId() is the item index, and -1 when nothing is
    // checked.
    FGroup->addButton(button, i);
    // With 3 columns, item 7 lands in row 2, column 1. The column count must be at least 1, since
    // it divides.
    grid->addWidget(button, i / columns, i % columns);
    FItems.push_back(button);
  }
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  // A change of selection toggles one button off and another on; acting on the second alone
  // updates the tab stop once.
  connect(FGroup, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) UpdateTabStop();
  });
  UpdateTabStop();
}

int TRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
  if (index < 0 || index >= Count()) {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for that
    // one call.
    if (QAbstractButton* checked = FGroup->checkedButton()) {
      FGroup->setExclusive(false);
      checked->setChecked(false);
      FGroup->setExclusive(true);
    }
    // The handler above ignores buttons going off, so clearing the selection must update the stop
    // itself.
    UpdateTabStop();
    return;
  }
  Item(index)->setChecked(true);
}

// The group is one stop in the tab order: its selected item (or its first
// when none is selected). The arrow keys move among the items.
void TRadioGroup::UpdateTabStop() {
  const int stop = std::max(ItemIndex(), 0);
  for (int i = 0; i < Count(); ++i) Item(i)->setFocusPolicy(i == stop ? Qt::StrongFocus : Qt::ClickFocus);
}
