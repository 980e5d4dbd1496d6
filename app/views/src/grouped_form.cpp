#include "tarnhold/app/grouped_form.h"

#include "tarnhold/app/accessible.h"
#include "tarnhold/app/look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tarnhold::app {

namespace {

constexpr int kFormPadding = 20;
constexpr int kSectionSpacing = 18;
constexpr int kHeaderSpacing = 6;
constexpr int kHeaderIndent = 6;
constexpr int kRowMarginH = 10;
constexpr int kRowMarginV = 7;
constexpr double kRadius = 6;

// The rounded box of a section: the palette's base colour with a faint border.
class SectionBox : public QFrame {
 public:
  explicit SectionBox(QWidget* parent) : QFrame(parent) { setObjectName("formSectionBox"); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look::quaternary(), 1));
    p.setBrush(palette().color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  }
};

// The thin line between two rows.
class RowDivider : public QWidget {
 public:
  explicit RowDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect().adjusted(kRowMarginH, 0, 0, 0), look::quaternary());
  }
};

}  // namespace

FormSection::FormSection(const std::string& header, QWidget* parent) : QWidget(parent) {
  setObjectName("formSection");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kHeaderSpacing);
  if (!header.empty()) {
    header_ = look::plainLabel(header, this);
    header_->setObjectName("sectionHeader");
    look::apply(header_, look::TextStyle::headline);
    header_->setContentsMargins(kHeaderIndent, 0, 0, 0);
    accessible::markHeading(header_);
    layout->addWidget(header_);
  }
  box_ = new SectionBox(this);
  rows_ = new QVBoxLayout(box_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  layout->addWidget(box_);
}

void FormSection::addRow(QWidget* row) {
  if (rowCount_ > 0) rows_->addWidget(new RowDivider(box_));
  auto* holder = new QWidget(box_);
  auto* margins = new QVBoxLayout(holder);
  margins->setContentsMargins(kRowMarginH, kRowMarginV, kRowMarginH, kRowMarginV);
  row->setParent(holder);
  margins->addWidget(row);
  rows_->addWidget(holder);
  ++rowCount_;
}

QWidget* FormSection::addRow(std::initializer_list<QWidget*> widgets) {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* w : widgets) {
    if (w == nullptr) {
      layout->addStretch(1);
    } else {
      w->setParent(row);
      layout->addWidget(w, 0, Qt::AlignVCenter);
    }
  }
  addRow(row);
  return row;
}

GroupedForm::GroupedForm(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("formScroll");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content->setObjectName("formContent");
  sections_ = new QVBoxLayout(content);
  sections_->setContentsMargins(kFormPadding, kFormPadding, kFormPadding, kFormPadding);
  sections_->setSpacing(kSectionSpacing);
  sections_->addStretch(1);
  scroll->setWidget(content);
  // The content shows the window's colour, so the white boxes stand out.
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  outer->addWidget(scroll);
}

FormSection* GroupedForm::addSection(const std::string& header) {
  auto* section = new FormSection(header);
  addSection(section);
  return section;
}

void GroupedForm::setPadding(const QMargins& padding) {
  sections_->setContentsMargins(padding);
}

void GroupedForm::addSection(FormSection* section) {
  // Before the closing stretch.
  sections_->insertWidget(sections_->count() - 1, section);
}

}  // namespace tarnhold::app
