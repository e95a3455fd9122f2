// "Data Connections": the wizard that adds a data object to the project. A
// model of its pages and rules, and a thin dialog over it. The library
// starts on the direct data views (runtime connections only); the program
// starts on the type page, which leads to a new database (its link type and
// connection dialog), a new SQL view (its database, then the query builder)
// or new direct views.
#pragma once
#include <QtWidgets/QDialog>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace zefa {
class TClassInfo;
class TStringList;
class TZefaDataConnection;
class TZefaDatabase;
class TZefaProjectItem;
class TZefaProjectManager;
}  // namespace zefa

namespace zefa::designer {

enum class TDataConnectionPage { ObjectType, Database, DirectDV, SQLDVGetDatabase };

class TGetDataConnectionModel {
 public:
  // LibraryStart: the library's dialog, on the direct views page.
  TGetDataConnectionModel(TZefaProjectManager* Project, bool LibraryStart);

  TZefaProjectManager* Project;
  TDataConnectionPage Page = TDataConnectionPage::ObjectType;
  std::string NextCaption = "&Next >";
  bool NextEnabled = false;
  bool ConnectionGBVisible = true;
  bool RTime = true, DTime = true;

  std::vector<std::pair<std::string, const TClassInfo*>> ObjectTypes;
  std::vector<std::string> LinkTypes;
  std::vector<TZefaDatabase*> Databases;
  struct TLine {
    std::string Name;
    TZefaDataConnection* Record;
  };
  std::vector<TLine> Connections;
  // The chosen line of each list (-1 none); the connection list selects
  // many, in list order.
  int ObjectTypeIndex = -1, LinkTypeIndex = -1, DatabaseIndex = -1;
  std::vector<int> SelectedConnections;

  // The data object made; the caller selects it.
  TZefaProjectItem* Result = nullptr;

  // The runtime connections as the data communication object lists them
  // after refreshing; replaceable for tests.
  std::function<TStringList*()> RuntimeConnections;

  void FillConnectionList(bool Warn);
  // Clicked is the box just clicked, now Checked.
  void CheckBoxClick(bool RuntimeBox, bool Checked);
  // A click on the page's list: Next follows whether a line is chosen.
  void ListClick();
  // Next, or Finish: true when the dialog closes with OK. Hide is called
  // before a finishing step opens another dialog.
  bool Next(const std::function<void()>& Hide = {});

 private:
  void ShowFinish();
  bool HasSelection() const;
};

// The program's connection list (its runtime names, then its design-time
// names marked " (DT)", each with its warnings) filled into List; unset (the
// library): the runtime connections alone.
extern std::function<void(TStringList& List, bool Runtime, bool Design, bool Warn)> ConnectionListProc;

// The connection record copied for the last direct view made.
TZefaDataConnection* LastConnection();

// The dialog over the model.
class TGetDataConnectionForm : public QDialog {
 public:
  TGetDataConnectionForm(TZefaProjectManager* Project, bool LibraryStart, QWidget* Parent = nullptr);
  ~TGetDataConnectionForm() override;

  TGetDataConnectionModel Model;
  QStackedWidget* Pages;
  QWidget *tabsObjectType, *tabsDatabase, *tabsDirectDV, *tabsSQLDVGetDatabase;
  QListWidget *lboxDataObjectType, *lboxLinkType, *ConnectionLB, *lboxSQLDVDatabase;
  QWidget* ConnectionGB;
  QCheckBox *RTimeCB, *DTimeCB;
  QPushButton *CancelButton, *butnNext, *butnPrev;

  void butnNextClick();
  // The widgets follow the model.
  void Sync();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void ReadSelection();
  bool syncing_ = false;
};

}  // namespace zefa::designer
