// The layout of the test bench window: its controls with their design
// geometry, colours and fonts, the pane's font by the chosen text height, and
// the resizing; see mBigIntDefUndTest.h.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>

#include "mBigIntDefUndTest.h"
#include "uLongLineEdit.h"
#include "uResultsPane.h"

namespace {

constexpr int kDesignClientWidth = 945;
constexpr int kDesignClientHeight = 800;
constexpr int kMinClientWidth = 945;
constexpr int kMinClientHeight = 600;
constexpr int kDesignLeft = 1102;
constexpr int kDesignTop = 152;

const QColor kWindowColour(0xF9, 0xEE, 0xF9);
const QColor kRadioGroupColour(0xFE, 0xF4, 0xD6);
const QColor kComboColour(0xFA, 0xFD, 0xCE);
const QColor kTeal(0x00, 0x80, 0x80);

QFont DesignFont() {
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(13);
  return font;
}

QFont PaneDesignFont() {
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(15);
  // Digit lines of millions of characters need no shaping or kerning; both
  // would only slow their layout.
  font.setKerning(false);
  font.setStyleStrategy(QFont::PreferNoShaping);
  return font;
}

// The pane's font whose character cell (ascent plus descent) is at most
// cellHeight pixels, as large as that allows.
QFont PaneFontForCellHeight(int cellHeight) {
  QFont font = PaneDesignFont();
  for (int pixels = cellHeight; pixels > 1; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetrics(font).height() <= cellHeight) break;
  }
  return font;
}

// The combo box's list with rows of a fixed height.
class TFixedRowDelegate : public QStyledItemDelegate {
 public:
  TFixedRowDelegate(int rowHeight, QObject* parent) : QStyledItemDelegate(parent), FHeight(rowHeight) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), FHeight};
  }

 private:
  int FHeight;
};

}  // namespace

void TForm1::BuildControls() {
  setWindowTitle(QStringLiteral("Quorvane  Ov 02-2021"));
  setFont(DesignFont());
  QPalette windowPalette = palette();
  windowPalette.setColor(QPalette::Window, kWindowColour);
  setPalette(windowPalette);
  setAutoFillBackground(true);
  resize(kDesignClientWidth, kDesignClientHeight);

  QPoint position(kDesignLeft, kDesignTop);
  if (QScreen* s = screen()) {
    // Kept on the screen where it is smaller than the designed position needs.
    const QRect avail = s->availableGeometry();
    position.setX(std::max(avail.left(), std::min(position.x(), avail.right() + 1 - kDesignClientWidth)));
    position.setY(std::max(avail.top(), std::min(position.y(), avail.bottom() + 1 - kDesignClientHeight)));
  }
  move(position);

  // Fields a and b take results of millions of digits.
  auto edit = [this](const char* name, int x, int y, int w, int h, const char* text, bool longText = false) {
    QLineEdit* e = longText ? new TLongLineEdit(QString::fromUtf8(text), this) : new QLineEdit(QString::fromUtf8(text), this);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(x, y, w, h);
    e->setMaxLength(INT_MAX);  // no input is ever cut
    e->setAttribute(Qt::WA_InputMethodEnabled, false);  // every character comes as a key
    QFont digits = DesignFont();
    digits.setKerning(false);
    digits.setStyleStrategy(QFont::PreferNoShaping);  // faster on a field of a million digits
    e->setFont(digits);
    return e;
  };
  auto label = [this](const char* name, int x, int y, int w, int h, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setObjectName(QLatin1String(name));
    // At its designed place; wider or taller only where its text needs it.
    const QSize need = l->sizeHint();
    l->setGeometry(x, y, std::max(w, need.width()), std::max(h, need.height()));
    return l;
  };
  auto button = [this](const char* name, int x, int y, int w, int h, const char* text) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(x, y, w, h);
    b->setAutoDefault(true);  // a focused button answers Enter itself
    return b;
  };

  EditBigInt1 = edit("EditBigInt1", 49, 16, 888, 24, "3104", true);
  EditBigInt2 = edit("EditBigInt2", 48, 46, 888, 24, "996", true);
  LabelaBig = label("LabelaBig", 8, 20, 42, 16, "aBig = ");
  LabelbBig = label("LabelbBig", 7, 52, 42, 16, "bBig = ");
  Editn = edit("Editn", 80, 80, 80, 24, "12");
  Editk = edit("Editk", 80, 110, 80, 24, "5");
  LabelnInt = label("LabelnInt", 53, 81, 23, 16, "n = ");
  LabelkInt = label("LabelkInt", 53, 112, 23, 16, "k = ");
  BitBtn10HochnNacha = button("BitBtn10HochnNacha", 480, 81, 80, 25, "10ⁿ →  a");
  BitBtnSwap_a_b = button("BitBtnSwap_a_b", 656, 80, 75, 25, "a ↔ b");

  QStringList captions;
  for (const TOperation& operation : OperationTable()) captions << QString::fromUtf8(operation.Caption);
  RadioGroupOps = new TRadioGroup(QStringLiteral("RadioGroupOps"), QStringLiteral("  Operationen  "),
                                  captions, 5, this);
  RadioGroupOps->setGeometry(8, 140, 928, 152);
  QPalette groupPalette = RadioGroupOps->palette();
  groupPalette.setColor(QPalette::Window, kRadioGroupColour);
  RadioGroupOps->setPalette(groupPalette);
  RadioGroupOps->setAutoFillBackground(true);
  RadioGroupOps->SetItemIndex(0);

  BitBtnBerechne = button("BitBtnBerechne", 32, 296, 80, 30, "&Start");
  BitBtnBerechne->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BitBtnBerechne->setDefault(true);
  LabelRechenzeit = label("LabelRechenzeit", 120, 304, 61, 15, "Rechenzeit");
  QFont timeFont = DesignFont();
  timeFont.setPixelSize(12);
  LabelRechenzeit->setFont(timeFont);
  QPalette timePalette = LabelRechenzeit->palette();
  timePalette.setColor(QPalette::WindowText, kTeal);
  LabelRechenzeit->setPalette(timePalette);

  NormiereErgebnis = button("NormiereErgebnis", 270, 296, 120, 25, "Normiere Ergebnis");
  EditDezimalen = edit("EditDezimalen", 392, 296, 48, 24, "10");
  LabelDezimalen = label("LabelDezimalen", 448, 304, 55, 15, "Dezimalen");
  LabelDezimalen->setFont(QApplication::font());
  Abbruch = button("Abbruch", 32, 328, 80, 22, "Abbruch");
  Abbruch->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  BitBtnErgebnis_nach_a = button("BitBtnErgebnis_nach_a", 272, 328, 90, 25, "Ergebnis → a");
  BitBtnLenErgebnis = button("BitBtnLenErgebnis", 392, 328, 120, 25, "Länge Ergebnis");
  BitBtnLenMarkierung = button("BitBtnLenMarkierung", 544, 328, 120, 25, "Länge Markierung");
  LabelTextHoehe = label("LabelTextHoehe", 800, 312, 50, 15, "TextHöhe");
  LabelTextHoehe->setFont(QApplication::font());

  ComboBoxTextHoehe = new QComboBox(this);
  ComboBoxTextHoehe->setObjectName(QStringLiteral("ComboBoxTextHoehe"));
  ComboBoxTextHoehe->setGeometry(800, 330, 50, 24);
  ComboBoxTextHoehe->setEditable(true);
  // The wheel over it changes the height without taking the focus, so it
  // never leaves a field (nor reports one) on the way.
  ComboBoxTextHoehe->setFocusPolicy(Qt::StrongFocus);
  ComboBoxTextHoehe->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxTextHoehe->addItems({"10", "11", "12", "13", "14", "15", "16", "17", "18"});
  ComboBoxTextHoehe->setCurrentIndex(1);
  ComboBoxTextHoehe->setItemDelegate(new TFixedRowDelegate(16, ComboBoxTextHoehe));
  QPalette comboPalette = ComboBoxTextHoehe->palette();
  comboPalette.setColor(QPalette::Base, kComboColour);
  comboPalette.setColor(QPalette::Button, kComboColour);
  ComboBoxTextHoehe->setPalette(comboPalette);

  BitBtnClear = button("BitBtnClear", 888, 328, 40, 30, "");
  BitBtnClear->setFont(QApplication::font());
  QIcon abortGlyph = style()->standardIcon(QStyle::SP_DialogAbortButton);
  if (abortGlyph.isNull()) abortGlyph = style()->standardIcon(QStyle::SP_BrowserStop);  // styles without one
  BitBtnClear->setIcon(abortGlyph);

  MemoErgebnisse = new TResultsPane(this);
  MemoErgebnisse->setObjectName(QStringLiteral("MemoErgebnisse"));
  MemoErgebnisse->setGeometry(3, 360, 940, 432);
  MemoErgebnisse->setFont(PaneDesignFont());

  // The tab order as designed; the radio group is one stop.
  std::vector<QWidget*> order = {EditBigInt1, EditBigInt2, Editn, Editk, MemoErgebnisse};
  for (int i = 0; i < RadioGroupOps->Count(); ++i) order.push_back(RadioGroupOps->Item(i));
  for (QWidget* w : {static_cast<QWidget*>(BitBtnBerechne), static_cast<QWidget*>(EditDezimalen),
                     static_cast<QWidget*>(Abbruch), static_cast<QWidget*>(BitBtnSwap_a_b),
                     static_cast<QWidget*>(BitBtnClear), static_cast<QWidget*>(BitBtnErgebnis_nach_a),
                     static_cast<QWidget*>(NormiereErgebnis), static_cast<QWidget*>(BitBtnLenErgebnis),
                     static_cast<QWidget*>(BitBtnLenMarkierung), static_cast<QWidget*>(ComboBoxTextHoehe),
                     static_cast<QWidget*>(BitBtn10HochnNacha)})
    order.push_back(w);
  for (size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
}

void TForm1::FormResize(QObject*) {
  const int w = std::max(width(), kMinClientWidth);
  const int h = std::max(height(), kMinClientHeight);
  if (w != width() || h != height()) resize(w, h);
  MemoErgebnisse->resize(w - 5, h - 365);
  EditBigInt1->resize(w - 60, EditBigInt1->height());
  EditBigInt2->resize(w - 60, EditBigInt2->height());
}

void TForm1::ComboBoxTextHoeheChange(QObject*) {
  const int position = ComboBoxTextHoehe->findText(ComboBoxTextHoehe->currentText(), Qt::MatchExactly);
  MemoErgebnisse->setFont(PaneFontForCellHeight(position + 16));
}
