// What the query builder's layout page does without widgets: table boxes
// and their field check marks, links and their geometry, the column grid
// and its menus, and the layout text that stores all of it with the form's
// bounds and panes. The area, the boxes and the grid are views over it.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "designer/tools/query_builder/query_builder_engine.h"

namespace zefa::designer {

struct TOQBPoint {
  int X = 0, Y = 0;
  bool operator==(const TOQBPoint&) const = default;
};

// A link's place in the area and its drawing: the cases pick the polyline
// and the hit polygon.
struct TOQBLinkGeometry {
  int Left = 0, Top = 0, Width = 105, Height = 105;
  int HCase = 0, VCase = 0;  // 0 until first sized
  std::array<TOQBPoint, 4> Polyline() const;
  std::array<TOQBPoint, 4> HitPolygon() const;
  // Inside the hit polygon (link coordinates).
  bool Hit(int X, int Y) const;
};

struct TOQBLink : TOQBLinkData {
  TOQBLinkGeometry Geometry;
  std::string MenuCaption;  // "Box1 :: Box2"
};

// The form's own part of the layout text.
struct TOQBFormState {
  bool Maximized = false;
  int Top = 12, Left = 40, Height = 480, Width = 640;
  bool TablesShown = true;
  int TopSplitter = 263;
  bool PagesShown = true;
  int BottomSplitter = 193;
  int SQLSplitter = 174;
  bool AutoSQL = true;
  std::vector<std::string> UserSQL;
};

// Measures for the box geometry; the view sets the font's, tests keep these.
struct TOQBMetrics {
  int ItemHeight = 16;
  int CheckWidth = 13;
  std::function<int(const std::string&)> TextWidth = [](const std::string& s) { return 6 * static_cast<int>(s.size()); };
  int ScreenWidth = 1920, ScreenHeight = 1080;
};

class TOQBLayoutModel {
 public:
  explicit TOQBLayoutModel(TOQBEngine* Engine) : engine_(Engine) {}

  TOQBEngine* Engine() const { return engine_; }
  TOQBQueryModel Query;
  TOQBFormState Form;
  TOQBMetrics Metrics;
  // Told after every change of boxes, links or columns, for the views.
  std::function<void()> OnChange;

  const std::vector<TOQBColumn>& Columns() const { return Query.Columns; }
  TOQBLink* Link(int i) const { return static_cast<TOQBLink*>(Query.Links[i].get()); }
  TOQBBox* FindTable(const std::string& Name) const { return Query.FindTable(Name); }

  // A table dropped on the area at X, Y: its box with "*" checked and a
  // star column; null (and a message where the user can act) when refused.
  TOQBBox* InsertTable(const std::string& Name, int X, int Y);
  // The box for a table: position, alias, field list, size. Null after
  // showing the database's message when the fields cannot be read.
  TOQBBox* Activate(const std::string& Name, int X, int Y);
  void MoveTable(TOQBBox* Box, int X, int Y);
  void CloseTable(TOQBBox* Box);
  void UnlinkTable(TOQBBox* Box);
  void SelectAll(TOQBBox* Box);
  void UnselectAll(TOQBBox* Box);
  // The user toggles a field's check box: a check appends a column, an
  // uncheck removes the field's columns of this box's table.
  void SetChecked(TOQBBox* Box, int Index, bool Checked);

  // Field Index1 of Box1 dragged onto row Y (field list coordinates) of Box2.
  TOQBLink* DropField(TOQBBox* Box1, int Index1, TOQBBox* Box2, int Y);
  TOQBLink* InsertLink(TOQBBox* Box1, TOQBBox* Box2, int Index1, int Index2);
  void Unlink(TOQBLink* Link);
  void ResizeLink(TOQBLink* Link);
  void RepositionLinks(const TOQBBox* Box);
  // The link whose hit polygon holds the area point, last first; null.
  TOQBLink* LinkAt(int X, int Y) const;

  // Grid, columns counted from 1; -1 appends.
  void InsertColumn(int Position, const std::string& Field, const std::string& Table);
  void RemoveColumn(int Column);
  void RemoveTableColumns(const std::string& Table);
  int FindFieldColumn(const std::string& Field, const std::string& Table) const;
  bool HasOtherFieldColumn(int Column) const;
  // A grid column dragged to another place: the order of SELECT, of the
  // ORDER BY numbers and of the stored columns follows.
  void MoveColumn(int From, int To);
  // A field dropped on the grid: checked, and a column inserted at Column
  // (appended when the drop is past the last column).
  void DropFieldOnGrid(TOQBBox* Box, int Index, int Column);

  // The grid menus, on a column.
  void MenuRemove(int Column);
  void MenuShow(int Column);
  void MenuSort(int Column, int Tag);      // OQBSorts tag 1..3
  void MenuFunction(int Column, int Tag);  // OQBFunctions tag 1..6
  void MenuGroup(int Column);

  void ClearLayout();
  std::string BuildAutoSQL() { return engine_->BuildAutoSQL(Query); }

  std::string SaveLayout() const;
  // Replaces the layout by the text's; raises EConvertError when the
  // window, pane or database item holds no number where one belongs.
  // ReadTables is called after the database item (the form fills its
  // table list there); it defaults to reading the engine's lists.
  void LoadLayout(const std::string& Text);
  std::function<void()> ReadTables;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  TOQBEngine* engine_;
};

// The comma text of the layout's outer level.
std::string OQBCommaText(const std::vector<std::string>& Items);
std::vector<std::string> OQBSplitCommaText(const std::string& Text);

}  // namespace zefa::designer
