// The query builder's link options: the dialog that sets a link's operator
// and join type.
#include "designer/tools/query_builder/query_builder_form.h"

#include <QtCore/QMimeData>
#include <QtGui/QActionGroup>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "designer/tools/query_builder/query_builder_dialog.h"
#include "platform/services.h"
#include "runtime/classes/translation.h"
#include "runtime/data/links/link.h"
#include "runtime/forms/guard.h"
#include "runtime/model/zefa_errors.h"

namespace zefa::designer {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- Link options -----------------------------------------------------------

TOQBLinkForm::TOQBLinkForm(const TOQBLink& Link, QWidget* Parent) : QDialog(Parent) {
  setObjectName("TOQBLinkForm");
  setWindowTitle(Q(Trans("QBuilder Link Options")));
  auto* layout = new QVBoxLayout(this);
  auto* names = new QGridLayout;
  // The texts are held as pointers into Link and its boxes, and each label copies its text below,
  // so Link is needed only while the constructor runs. Box1 and Box2 must both be set, since they
  // are dereferenced here.
  const std::pair<const char*, const std::string*> texts[] = {{"Table 1", &Link.Box1->TableName},
                                                             {"Column 1", &Link.FieldName1},
                                                             {"Table 2", &Link.Box2->TableName},
                                                             {"Column 2", &Link.FieldName2}};
  const char* ids[] = {"txtTable1", "txtCol1", "txtTable2", "txtCol2"};
  for (int i = 0; i < 4; ++i) {
    // Captions take the even rows and values the row beneath, with one grid column per side of the
    // link. For i = 3 the caption goes to row 2, column 1, and its value to row 3, column 1.
    names->addWidget(new QLabel(Q(Trans(texts[i].first)), this), i % 2 * 2, i / 2);
    auto* t = new QLabel(Q(*texts[i].second), this);
    t->setObjectName(ids[i]);
    QFont f = t->font();
    f.setBold(true);
    t->setFont(f);
    names->addWidget(t, i % 2 * 2 + 1, i / 2);
  }
  layout->addLayout(names);
  // Builds one titled set of choices. The buttons are children of their own group box, and Qt
  // makes radio buttons exclusive among siblings, so choosing an operator leaves the join type
  // alone.
  auto group = [&](const char* Name, const char* Title, auto& Buttons, auto Words, int Count, int Checked) {
    auto* box = new QGroupBox(Q(Trans(Title)), this);
    box->setObjectName(Name);
    auto* bl = new QGridLayout(box);
    for (int i = 0; i < Count; ++i) {
      auto* rb = new QRadioButton(Q(Words(i)), box);
      // A Checked value outside 0..Count-1 leaves the whole group unchecked.
      rb->setChecked(i == Checked);
      // Three buttons to a row: the six operators fill two rows, and the fourth join type starts a
      // second one.
      bl->addWidget(rb, i / 3, i % 3);
      // Buttons are stored in table order, so a button's position is the value that Operator() and
      // JoinType() return.
      Buttons.push_back(rb);
    }
    layout->addWidget(box);
  };
  // The operator words are shown as they stand, while the join names go through Trans. The counts
  // 6 and 4 must not exceed the entries in OQBOperators and OQBJoins.
  group("RadioOpt", "Join Operator", ops_, [](int i) { return std::string(OQBOperators[i].Word); }, 6, Link.Operator);
  group("RadioType", "Join Type", types_, [](int i) { return Trans(OQBJoins[i].MenuItem); }, 4, Link.JoinType);
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(Q(Trans("&Ok")), this);
  ok->setObjectName("BtnOk");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q(Trans("&Cancel")), this);
  cancel->setObjectName("BtnCancel");
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  // Link is const here, so accepting changes nothing in it: the caller has to read the choice from
  // the two getters.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Fixed last, once every translated text is in the layout and counts towards the size hint.
  setFixedSize(sizeHint());
}

int TOQBLinkForm::Operator() const {
  for (std::size_t i = 0; i < ops_.size(); ++i)
    if (ops_[i]->isChecked()) return static_cast<int>(i);
  // With no button checked the first operator is reported.
  return 0;
}

int TOQBLinkForm::JoinType() const {
  for (std::size_t i = 0; i < types_.size(); ++i)
    if (types_[i]->isChecked()) return static_cast<int>(i);
  return 0;
}

}  // namespace zefa::designer
