/*
 * Holds an SQL query as table boxes, links between their fields and a numbered column grid, and
 * turns it into text and back. Calls that user actions trigger change the shared Query and then
 * report through Changed(), while Activate, InsertColumn and RemoveColumn leave that report to
 * their caller. Links point at boxes and take their geometry from them, so a box comes before its
 * links and moving it measures them again. Saving writes window, panes, database, boxes, links,
 * columns and SQL lines in that order, and loading relies on it: boxes need the table list, links
 * need boxes.
 */
#include "designer/tools/query_builder/query_builder_model.h"

#include "runtime/classes/string_list.h"

#include <algorithm>
#include <exception>

#include "platform/services.h"
#include "runtime/classes/exceptions.h"
#include "runtime/classes/format.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/data/links/link.h"

namespace zefa::designer {

namespace {

constexpr int kListTop = 20;  // the field list's top inside its box
// Stored positions beyond this are taken as this: no sum of box geometry
// can then overflow.
constexpr int kMaxCoord = 1 << 20;

void Inform(const std::string& Text) {
  platform::Services().MessageBox(platform::MsgKind::Information, Trans(Text), platform::mbOK, platform::mrOk);
}

void ShowError(const std::string& Text) {
  platform::Services().MessageBox(platform::MsgKind::Error, Text, platform::mbOK, platform::mrOk);
}

std::array<TOQBPoint, 4> P4(TOQBPoint a, TOQBPoint b, TOQBPoint c, TOQBPoint d) { return {a, b, c, d}; }

}  // namespace

// ---- Link geometry -----------------------------------------------------------

std::array<TOQBPoint, 4> TOQBLinkGeometry::Polyline() const {
  // Points are relative to the link's Left and Top. The line ends 7 inside the top and bottom,
  // which undoes the margin ResizeLink adds, so each end meets its field row.
  const int W = Width, H = Height;
  if ((HCase == 1 && VCase == 1) || (HCase == 4 && VCase == 2))
    return P4({0, 7}, {15, 7}, {W - 15, H - 7}, {W, H - 7});
  if ((HCase == 4 && VCase == 1) || (HCase == 1 && VCase == 2))
    return P4({W, 7}, {W - 15, 7}, {15, H - 7}, {0, H - 7});
  // From here on both ends sit at right edges. Below 28 wide the line becomes a square bracket
  // instead of a slanted one: width 20 turns at x = 8.
  if (W < 28) return P4({0, 7}, {W - 12, 7}, {W - 12, H - 7}, {0, H - 7});
  if ((HCase == 2 && VCase == 1) || (HCase == 3 && VCase == 2))
    return P4({0, 7}, {15, 7}, {W - 5, H - 7}, {W - 15, H - 7});
  return P4({W - 15, 7}, {W - 5, 7}, {15, H - 7}, {0, H - 7});
}

// Chooses by the same cases as Polyline and lays a band around the middle of the drawn line, so
// the two must be changed together.
std::array<TOQBPoint, 4> TOQBLinkGeometry::HitPolygon() const {
  const int W = Width, H = Height;
  if (HCase == 0) return P4({0, 0}, {15, 0}, {15, 15}, {0, 15});
  if ((HCase == 1 && VCase == 1) || (HCase == 4 && VCase == 2))
    return P4({20, 2}, {10, 12}, {W - 20, H - 2}, {W - 10, H - 12});
  if ((HCase == 4 && VCase == 1) || (HCase == 1 && VCase == 2))
    return P4({W - 20, 2}, {W - 10, 12}, {20, H - 2}, {10, H - 12});
  if (W < 28) return P4({W - 17, 2}, {W - 7, 12}, {W - 7, H - 2}, {W - 17, H - 12});
  if ((HCase == 2 && VCase == 1) || (HCase == 3 && VCase == 2))
    return P4({20, 2}, {10, 12}, {W - 10, H - 2}, {W, H - 12});
  return P4({W - 10, 2}, {W, 12}, {20, H - 2}, {10, H - 12});
}

// Counts how often a ray going right from the point crosses the four edges; an odd count means
// inside. With HCase 1, VCase 1, Width 140 and Height 46, the point (70, 23) lies left of the
// crossing at x = 92.2 and right of the one at 47.8, so a single toggle leaves it inside.
bool TOQBLinkGeometry::Hit(int X, int Y) const {
  const auto ring = HitPolygon();
  bool inside = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    const TOQBPoint a = ring[i], b = ring[j];
    // Holds when exactly one end's Y is greater than the point's. Horizontal edges are skipped
    // that way, which keeps the divisor below from being zero.
    if ((a.Y > Y) != (b.Y > Y)) {
      const double x = a.X + static_cast<double>(Y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
      if (X < x) inside = !inside;
    }
  }
  return inside;
}

// ---- Boxes -------------------------------------------------------------------

TOQBBox* TOQBLayoutModel::Activate(const std::string& Name, int X, int Y) {
  // Built apart from Query.Boxes and added only at the end: a failed field read frees it and
  // leaves the query's boxes as they were.
  auto box = std::make_unique<TOQBBox>();
  box->Top = std::clamp(Y, -kMaxCoord, kMaxCoord);
  box->Left = std::clamp(X, -kMaxCoord, kMaxCoord);
  box->TableName = Name;
  box->Alias = engine_->AliasOf(Name);
  try {
    engine_->ReadFieldList(Name);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return nullptr;
  }
  for (int i = 0; i < engine_->FieldList.Count(); ++i) box->Fields.push_back(engine_->FieldList[i]);
  // The star must be entry 0: InsertTable checks it there, links refuse index 0, and SelectAll and
  // UnselectAll start at 1. A list already beginning with it gets no second one.
  if (box->Fields.empty() || box->Fields[0] != "*") box->Fields.insert(box->Fields.begin(), "*");
  box->Checked.assign(box->Fields.size(), false);
  const int listHeight = static_cast<int>(box->Fields.size()) * Metrics.ItemHeight + 4;
  box->Height = listHeight + 22;
  int widest = 110;
  for (const std::string& f : box->Fields) widest = std::max(widest, Metrics.TextWidth(f));
  box->Width = Metrics.CheckWidth + widest + 20;
  const std::string caption = engine_->UseTableAliases ? Name + " : " + box->Alias : Name;
  // The caption needs 34 beside its text. With default metrics and short field names the box is
  // 143 wide; a 23-character caption measures 138, more than 143 - 34 = 109, so the box grows to
  // 172.
  if (box->Width - 34 < Metrics.TextWidth(caption)) box->Width = Metrics.TextWidth(caption) + 34;
  Query.Boxes.push_back(std::move(box));
  return Query.Boxes.back().get();
}

TOQBBox* TOQBLayoutModel::InsertTable(const std::string& Name, int X, int Y) {
  if (FindTable(Name)) {
    Inform("This table is already inserted.");
    return nullptr;
  }
  TOQBBox* box = Activate(Name, X, Y);
  if (!box) return nullptr;
  box->Checked[0] = true;
  InsertColumn(-1, "*", Name);
  Changed();
  return box;
}

void TOQBLayoutModel::MoveTable(TOQBBox* Box, int X, int Y) {
  Box->Left = std::clamp(X, -kMaxCoord, kMaxCoord);
  Box->Top = std::clamp(Y, -kMaxCoord, kMaxCoord);
  RepositionLinks(Box);
  Changed();
}

void TOQBLayoutModel::UnlinkTable(TOQBBox* Box) {
  auto& links = Query.Links;
  links.erase(std::remove_if(links.begin(), links.end(),
                             [Box](const auto& l) { return l->Box1 == Box || l->Box2 == Box; }),
              links.end());
  Changed();
}

// The order matters: links point at the box and its columns are found by its name, so both go
// before the box is destroyed. Box dangles on return. OnChange runs once while the box still
// exists and once after.
void TOQBLayoutModel::CloseTable(TOQBBox* Box) {
  UnlinkTable(Box);
  RemoveTableColumns(Box->TableName);
  auto& boxes = Query.Boxes;
  boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [Box](const auto& b) { return b.get() == Box; }),
              boxes.end());
  Changed();
}

void TOQBLayoutModel::SelectAll(TOQBBox* Box) {
  if (Box->Fields.size() <= 1) return;
  for (std::size_t i = 1; i < Box->Fields.size(); ++i) {
    Box->Checked[i] = true;
    InsertColumn(-1, Box->Fields[i], Box->TableName);
  }
  Changed();
}

void TOQBLayoutModel::UnselectAll(TOQBBox* Box) {
  if (Box->Fields.size() <= 1) return;
  for (std::size_t i = 1; i < Box->Fields.size(); ++i) Box->Checked[i] = false;
  RemoveTableColumns(Box->TableName);
  Changed();
}

void TOQBLayoutModel::SetChecked(TOQBBox* Box, int Index, bool Checked) {
  if (Index < 0 || Index >= static_cast<int>(Box->Fields.size())) return;
  Box->Checked[Index] = Checked;
  const std::string& field = Box->Fields[Index];
  // A field can have several columns, as DropFieldOnGrid adds one on each drop. Unchecking
  // searches afresh after each removal, because the column numbers shift.
  if (Checked) {
    InsertColumn(-1, field, Box->TableName);
  } else {
    // Only this table's columns: another table's column of the same field
    // keeps its check mark, so it keeps its column too.
    for (int c; (c = FindFieldColumn(field, Box->TableName)) != -1;) RemoveColumn(c);
  }
  Changed();
}

// ---- Links -------------------------------------------------------------------

TOQBLink* TOQBLayoutModel::DropField(TOQBBox* Box1, int Index1, TOQBBox* Box2, int Y) {
  const int last = static_cast<int>(Box2->Fields.size()) - 1;
  // Y = 40 with rows of 16 is row 2. A drop below the last row counts as the last, one above the
  // list as row 0, the star, which makes no link.
  int index2 = Metrics.ItemHeight > 0 ? Y / Metrics.ItemHeight : 0;
  index2 = std::clamp(index2, 0, std::max(0, last));
  if (index2 == 0 || Index1 == 0) return nullptr;
  if (Box1 == Box2 && Index1 == index2) return nullptr;
  return InsertLink(Box1, Box2, Index1, index2);
}

TOQBLink* TOQBLayoutModel::InsertLink(TOQBBox* Box1, TOQBBox* Box2, int Index1, int Index2) {
  // A stored index may no longer name a field (the table changed since):
  // such a link is dropped like a refused one.
  auto valid = [](const TOQBBox* b, int i) { return b && i > 0 && i < static_cast<int>(b->Fields.size()); };
  // Comes first, as the code below uses both boxes and indexes their fields. No message is shown,
  // so loading an outdated layout skips such links quietly.
  if (!valid(Box1, Index1) || !valid(Box2, Index2)) return nullptr;
  if (Box1 == Box2) {
    Inform("A link can only be made between two tables");
    return nullptr;
  }
  for (const auto& l : Query.Links) {
    // The same pair drawn in the other direction counts as a duplicate, but a different pair of
    // fields between the same two boxes is allowed.
    if ((l->Box1 == Box1 && l->Box2 == Box2 && l->Index1 == Index1 && l->Index2 == Index2) ||
        (l->Box1 == Box2 && l->Box2 == Box1 && l->Index1 == Index2 && l->Index2 == Index1)) {
      Inform("These tables are already linked.");
      return nullptr;
    }
  }
  auto link = std::make_unique<TOQBLink>();
  link->Box1 = Box1;
  link->Box2 = Box2;
  link->Index1 = Index1;
  link->Index2 = Index2;
  link->FieldName1 = Box1->Fields[Index1];
  link->FieldName2 = Box2->Fields[Index2];
  // Taken before the move, after which Query.Links owns the link. Link(i) casts without a check,
  // so the list must hold TOQBLink objects only.
  TOQBLink* result = link.get();
  Query.Links.push_back(std::move(link));
  ResizeLink(result);
  Changed();
  return result;
}

void TOQBLayoutModel::Unlink(TOQBLink* Link) {
  auto& links = Query.Links;
  links.erase(std::remove_if(links.begin(), links.end(), [Link](const auto& l) { return l.get() == Link; }),
              links.end());
  Changed();
}

void TOQBLayoutModel::ResizeLink(TOQBLink* Link) {
  const TOQBBox* b1 = Link->Box1;
  const TOQBBox* b2 = Link->Box2;
  Link->MenuCaption = b1->TableName + " :: " + b2->TableName;
  const int L1 = b1->Left, R1 = b1->Left + b1->Width, L2 = b2->Left, R2 = b2->Left + b2->Width;
  int from, to, hcase;
  // Cases 1 and 4 join facing edges across a gap, with box 1 on the left or on the right: box 1
  // from 10 to 160 and box 2 starting at 300 give Left 160, Width 140, case 1. Boxes that overlap
  // sideways or stand too close are joined at their right edges, with 15 added so the line can
  // bulge past the outer one.
  if (L1 < L2) {
    if (R1 + 15 < L2)
      from = R1, to = L2, hcase = 1;
    else if (R2 < R1)
      from = R2, to = R1 + 15, hcase = 3;
    else
      from = R1, to = R2 + 15, hcase = 2;
  } else if (L1 < R2 + 15) {
    if (R1 < R2)
      from = R1, to = R2 + 15, hcase = 2;
    else
      from = R2, to = R1 + 15, hcase = 3;
  } else {
    from = R2, to = L1, hcase = 4;
  }
  // The middle of a field row in area coordinates: a box at Top 12 and row 2 of height 16 give 12
  // + 20 + 32 + 8 + 1 = 73.
  auto rowY = [this](const TOQBBox* b, int index) {
    return b->Top + kListTop + index * Metrics.ItemHeight + Metrics.ItemHeight / 2 + 1;
  };
  const int y1 = rowY(b1, Link->Index1), y2 = rowY(b2, Link->Index2);
  TOQBLinkGeometry& g = Link->Geometry;
  g.HCase = hcase;
  g.Left = from;
  g.Width = to - from;
  // Leaves a margin of 7 above the upper row and below the lower one. Rows at 73 and 105 give Top
  // 66, Height 46, case 1; equal rows take case 2 with Height 14.
  if (y1 < y2) {
    g.Top = y1 - 7, g.Height = y2 - y1 + 14, g.VCase = 1;
  } else {
    g.Top = y2 - 7, g.Height = y1 - y2 + 14, g.VCase = 2;
  }
}

void TOQBLayoutModel::RepositionLinks(const TOQBBox* Box) {
  for (std::size_t i = 0; i < Query.Links.size(); ++i)
    if (Link(i)->Box1 == Box || Link(i)->Box2 == Box) ResizeLink(Link(i));
}

TOQBLink* TOQBLayoutModel::LinkAt(int X, int Y) const {
  for (int i = static_cast<int>(Query.Links.size()) - 1; i >= 0; --i) {
    const TOQBLinkGeometry& g = Link(i)->Geometry;
    if (g.Hit(X - g.Left, Y - g.Top)) return Link(i);
  }
  return nullptr;
}

// ---- Grid --------------------------------------------------------------------

void TOQBLayoutModel::InsertColumn(int Position, const std::string& Field, const std::string& Table) {
  // Position is the number the new column will have: with 3 columns, 2 puts it before the present
  // second one, while 4, 0 or -1 append. A new column starts as shown, without sort, function or
  // group.
  auto& cols = Query.Columns;
  TOQBColumn col{Field, Table, "Show", "", "", ""};
  if (Position == -1 || Position < 1 || Position > static_cast<int>(cols.size()))
    cols.push_back(std::move(col));
  else
    cols.insert(cols.begin() + (Position - 1), std::move(col));
}

void TOQBLayoutModel::RemoveColumn(int Column) {
  if (Column < 1 || Column > static_cast<int>(Query.Columns.size())) return;
  Query.Columns.erase(Query.Columns.begin() + (Column - 1));
}

void TOQBLayoutModel::RemoveTableColumns(const std::string& Table) {
  // Runs backwards, so a removal does not shift the columns still to be looked at.
  for (int c = static_cast<int>(Query.Columns.size()); c >= 1; --c)
    if (Query.Columns[c - 1].Table == Table) RemoveColumn(c);
}

int TOQBLayoutModel::FindFieldColumn(const std::string& Field, const std::string& Table) const {
  for (std::size_t c = 0; c < Query.Columns.size(); ++c)
    if (Query.Columns[c].Field == Field && Query.Columns[c].Table == Table) return static_cast<int>(c) + 1;
  return -1;
}

bool TOQBLayoutModel::HasOtherFieldColumn(int Column) const {
  const TOQBColumn& col = Query.Columns.at(Column - 1);
  for (std::size_t c = 0; c < Query.Columns.size(); ++c)
    if (static_cast<int>(c) != Column - 1 && Query.Columns[c].Field == col.Field &&
        Query.Columns[c].Table == col.Table)
      return true;
  return false;
}

void TOQBLayoutModel::MoveColumn(int From, int To) {
  const int n = static_cast<int>(Query.Columns.size());
  if (From < 1 || From > n || To < 1 || To > n || From == To) return;
  // To is the final number in both directions: with A B C D, moving 1 to 3 erases A and inserts it
  // at index 2 of B C D, giving B C A D. After the erase n - 1 entries remain, so To = n is still
  // a valid place.
  TOQBColumn col = std::move(Query.Columns[From - 1]);
  Query.Columns.erase(Query.Columns.begin() + (From - 1));
  Query.Columns.insert(Query.Columns.begin() + (To - 1), std::move(col));
  Changed();
}

void TOQBLayoutModel::DropFieldOnGrid(TOQBBox* Box, int Index, int Column) {
  if (Index < 0 || Index >= static_cast<int>(Box->Fields.size())) return;
  Box->Checked[Index] = true;
  InsertColumn(Column, Box->Fields[Index], Box->TableName);
  Changed();
}

void TOQBLayoutModel::MenuRemove(int Column) {
  if (Column < 1 || Column > static_cast<int>(Query.Columns.size())) return;
  const TOQBColumn& col = Query.Columns[Column - 1];
  // The check mark is cleared only when the field's last column for this table goes. This must run
  // before RemoveColumn, since col refers into Query.Columns.
  if (!HasOtherFieldColumn(Column)) {
    if (TOQBBox* box = FindTable(col.Table)) {
      for (std::size_t i = 0; i < box->Fields.size(); ++i)
        if (box->Fields[i] == col.Field) {
          box->Checked[i] = false;
          break;
        }
    }
  }
  RemoveColumn(Column);
  Changed();
}

void TOQBLayoutModel::MenuShow(int Column) {
  std::string& cell = Query.Columns.at(Column - 1).Show;
  cell = cell == "Show" ? "" : "Show";
  Changed();
}

void TOQBLayoutModel::MenuSort(int Column, int Tag) {
  if (Tag < 1 || Tag > 3) return;
  Query.Columns.at(Column - 1).Sort = OQBSorts[Tag].Word;
  Changed();
}

void TOQBLayoutModel::MenuFunction(int Column, int Tag) {
  if (Tag < 1 || Tag > 6) return;
  Query.Columns.at(Column - 1).Function = OQBFunctions[Tag].Word;
  Changed();
}

void TOQBLayoutModel::MenuGroup(int Column) {
  std::string& cell = Query.Columns.at(Column - 1).Group;
  cell = cell == "Group" ? "" : "Group";
  Changed();
}

void TOQBLayoutModel::ClearLayout() {
  Query.Clear();
  if (TILDataSet* ds = engine_->ResultDataSet()) ds->Close();
  engine_->CloseConnection();
  Changed();
}

// ---- The layout text ---------------------------------------------------------

std::string OQBCommaText(const std::vector<std::string>& Items) {
  // Without this, a list of one empty item would come out as empty text, just like an empty list.
  if (Items.size() == 1 && Items[0].empty()) return "\"\"";
  std::string r;
  for (std::size_t i = 0; i < Items.size(); ++i) {
    const std::string& s = Items[i];
    if (i) r += ',';
    // Blanks, control characters, quotes and commas force quoting, so the record 12,40,480,640;
    // stays a single item of the outer list.
    const bool quote = std::any_of(s.begin(), s.end(), [](char ch) {
      const auto c = static_cast<unsigned char>(ch);
      return (c >= 1 && c <= 32) || c == '"' || c == ',';
    });
    if (!quote) {
      r += s;
      continue;
    }
    r += '"';
    for (char c : s) {
      if (c == '"') r += '"';
      r += c;
    }
    r += '"';
  }
  return r;
}

std::vector<std::string> OQBSplitCommaText(const std::string& Text) {
  TStringList list;
  list.SetCommaText(Text);
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(list.Count()));
  for (int k = 0; k < list.Count(); ++k) items.push_back(list.Get(k));
  return items;
}

namespace {

// A record of the inner level: fields up to ",", the last up to ";".
class TRecord {
 public:
  explicit TRecord(std::string Text) : rest_(std::move(Text)) {}
  bool Empty() const { return rest_.empty(); }
  std::string Field() {
    // Reads orders,12,40; as orders, 12 and 40: the comma is used while there is one, then the
    // semicolon ends the last field and leaves the record empty. An empty field between commas
    // returns empty text, the same as a read past the end.
    std::size_t k = rest_.find(',');
    if (k == std::string::npos) k = rest_.find(';');
    if (k == std::string::npos) {
      // Text without a separator is no field: it is dropped, so a reader
      // looping until the record is empty ends.
      rest_.clear();
      return {};
    }
    std::string f = rest_.substr(0, k);
    rest_.erase(0, k + 1);
    return f;
  }

 private:
  std::string rest_;
};

// Used for the window, pane and database items, where a bad number aborts the load. Box, link and
// column records use TryStrToIntDec and are skipped one at a time.
int StrToIntOrRaise(const std::string& S) {
  int32_t v = 0;
  if (!TryStrToIntDec(S, v)) throw EConvertError("'" + S + "' is not a valid integer value");
  return v;
}

bool IsEnd(const std::string& Item) { return SameText(Item, "%end%"); }

}  // namespace

std::string TOQBLayoutModel::SaveLayout() const {
  std::vector<std::string> items;
  auto num = [](int v) { return std::to_string(v); };
  items.push_back("1");
  items.push_back(Form.Maximized ? "+"
                                 : num(Form.Top) + "," + num(Form.Left) + "," + num(Form.Height) + "," +
                                       num(Form.Width) + ";");
  items.push_back(std::string(Form.TablesShown ? "1" : "0") + "," + num(Form.TopSplitter) + "," +
                  (Form.PagesShown ? "1" : "0") + "," + num(Form.BottomSplitter) + "," + num(Form.SQLSplitter) +
                  "," + (Form.AutoSQL ? "1" : "0") + ";");
  items.push_back(engine_->GetDatabaseName() + "," + (engine_->ShowSystemTables ? "1" : "0") + ";");
  for (const auto& box : Query.Boxes) {
    // One flag per field follows the position, star first: orders,12,40,1,0,0; has just the star
    // checked. The size is left out because Activate works it out again.
    std::string s = box->TableName + "," + num(box->Top) + "," + num(box->Left);
    for (bool c : box->Checked) s += c ? ",1" : ",0";
    items.push_back(s + ";");
  }
  items.push_back("%end%");
  for (const auto& l : Query.Links)
    items.push_back(l->Box1->TableName + "," + num(l->Index1) + "," + l->Box2->TableName + "," + num(l->Index2) +
                    "," + num(l->Operator) + "," + num(l->JoinType) + ";");
  items.push_back("%end%");
  for (std::size_t c = 0; c < Query.Columns.size(); ++c) {
    const TOQBColumn& col = Query.Columns[c];
    items.push_back(num(static_cast<int>(c) + 1) + "," + col.Field + "," + col.Table + "," + col.Show + "," +
                    col.Sort + "," + col.Function + "," + col.Group + ";");
  }
  items.push_back("%end%");
  // A line reading like the end marker would end the section on reading and
  // lose the lines after it; a trailing blank changes nothing in the SQL.
  for (const std::string& line : Form.UserSQL) items.push_back(IsEnd(line) ? line + " " : line);
  items.push_back("%end%");
  return OQBCommaText(items);
}

void TOQBLayoutModel::LoadLayout(const std::string& Text) {
  // An EConvertError further down is raised before the first box is read, so the old layout is
  // gone by then and no new box exists.
  ClearLayout();
  Form.UserSQL.clear();
  if (Text.empty()) return;
  const std::vector<std::string> items = OQBSplitCommaText(Text);
  std::size_t pos = 0;
  // Past the end it keeps returning the end marker, so the section loops also stop on shortened
  // text.
  auto next = [&]() -> std::string { return pos < items.size() ? items[pos++] : std::string("%end%"); };

  int32_t marker = 0;
  if (!TryStrToIntDec(next(), marker)) marker = 0;

  const std::string window = next();
  Form.AutoSQL = marker == 0;
  if (window == "+") {
    Form.Maximized = true;
  } else {
    TRecord r(window);
    const int top = StrToIntOrRaise(r.Field()), left = StrToIntOrRaise(r.Field());
    const int height = StrToIntOrRaise(r.Field()), width = StrToIntOrRaise(r.Field());
    Form.Maximized = false;
    // Size comes before position, whose limits depend on it: on a screen 1920 wide, a form 640
    // wide can start at 1280 at most. std::clamp needs screen measures of at least 100 here.
    Form.Width = std::clamp(width, 100, Metrics.ScreenWidth);
    Form.Height = std::clamp(height, 100, Metrics.ScreenHeight);
    Form.Left = std::clamp(left, 0, Metrics.ScreenWidth - Form.Width);
    Form.Top = std::clamp(top, 0, Metrics.ScreenHeight - Form.Height);
  }

  {
    TRecord r(next());
    Form.TablesShown = StrToIntOrRaise(r.Field()) != 0;
    Form.TopSplitter = std::clamp(StrToIntOrRaise(r.Field()), 0, Metrics.ScreenWidth);
    Form.PagesShown = StrToIntOrRaise(r.Field()) != 0;
    Form.BottomSplitter = std::clamp(StrToIntOrRaise(r.Field()), 0, Metrics.ScreenHeight);
    // An item of four fields, such as 1,263,1,193; is accepted too: SQLSplitter keeps its value
    // and AutoSQL the one set from the first item.
    if (!r.Empty()) {
      Form.SQLSplitter = std::clamp(StrToIntOrRaise(r.Field()), 0, Metrics.ScreenHeight);
      Form.AutoSQL = StrToIntOrRaise(r.Field()) != 0;
    }
  }

  {
    TRecord r(next());
    const std::string name = r.Field();
    const bool system = StrToIntOrRaise(r.Field()) != 0;
    // The name is set before the tables are read, and those before the boxes, which are checked
    // against TableList.
    engine_->SetDatabaseName(name);
    engine_->ShowSystemTables = system;
    if (ReadTables) {
      ReadTables();
    } else {
      try {
        engine_->ReadTableList();
        engine_->MakeTableAliases();
      } catch (const std::exception& e) {
        ShowError(e.what());
      }
    }
  }

  for (std::string item; !IsEnd(item = next());) {
    TRecord r(item);
    std::string name = r.Field();
    if (name.size() >= 3 && SameText(name.substr(name.size() - 3), ".db")) name.resize(name.size() - 3);
    int32_t top = 0, left = 0;
    if (!TryStrToIntDec(r.Field(), top) || !TryStrToIntDec(r.Field(), left)) continue;
    std::vector<int> checks;  // -1 for an empty field, which sets no mark
    bool bad = false;
    while (!r.Empty() && !bad) {
      const std::string f = r.Field();
      int32_t v = 0;
      if (f.empty())
        v = -1;
      else if (!TryStrToIntDec(f, v))
        bad = true;
      else
        v = v != 0;
      checks.push_back(v);
    }
    if (bad || FindTable(name) || engine_->TableList.IndexOf(name) < 0) continue;
    TOQBBox* box = Activate(name, left, top);
    if (!box) continue;
    std::size_t entry = 0;
    // Empty entries use up no field: 1,,0,1 sets fields 0 to 2 to on, off, on. Marks beyond the
    // list are ignored, and fields without one stay unchecked as Activate left them.
    for (int c : checks) {
      if (c < 0) continue;
      if (entry < box->Checked.size()) box->Checked[entry] = c != 0;
      ++entry;
    }
  }

  for (std::string item; !IsEnd(item = next());) {
    TRecord r(item);
    const std::string name1 = r.Field();
    int32_t i1 = 0, i2 = 0, op = 0, join = 0;
    if (!TryStrToIntDec(r.Field(), i1)) continue;
    const std::string name2 = r.Field();
    if (!TryStrToIntDec(r.Field(), i2) || !TryStrToIntDec(r.Field(), op) || !TryStrToIntDec(r.Field(), join)) continue;
    if (op < 0 || op > 5 || join < 0 || join > 3) continue;
    TOQBBox* b1 = FindTable(name1);
    TOQBBox* b2 = FindTable(name2);
    if (!b1 || !b2) continue;
    // InsertLink has already called Changed() by now; the call at the end of the load reports
    // these two values.
    if (TOQBLink* link = InsertLink(b1, b2, i1, i2)) {
      link->Operator = op;
      link->JoinType = join;
    }
  }

  for (std::string item; !IsEnd(item = next());) {
    TRecord r(item);
    int32_t number = 0;
    if (!TryStrToIntDec(r.Field(), number)) continue;
    TOQBColumn col;
    col.Field = r.Field();
    col.Table = r.Field();
    col.Show = r.Field();
    col.Sort = r.Field();
    col.Function = r.Field();
    col.Group = r.Field();
    // Only the builder's own words reach the SQL.
    auto known = [](const std::string& w, const auto& table) {
      return std::any_of(table.begin(), table.end(), [&](const TOQBWord& t) { return w == t.Word; });
    };
    // An unfamiliar sort or function word drops the whole column, while an unfamiliar Show or
    // Group cell is just emptied.
    if (!known(col.Sort, OQBSorts) || !known(col.Function, OQBFunctions)) continue;
    if (col.Show != "Show") col.Show.clear();
    if (col.Group != "Group") col.Group.clear();
    InsertColumn(number < 1 ? -1 : number, col.Field, col.Table);
    // Finds where InsertColumn put the column, using the size after insertion: with two columns
    // before, number 2 lands at 2, while number 5 is appended and found at 3.
    const int at = number < 1 || number > static_cast<int>(Query.Columns.size()) ? static_cast<int>(Query.Columns.size())
                                                                                   : number;
    TOQBColumn& placed = Query.Columns[at - 1];
    placed.Show = col.Show;
    placed.Sort = col.Sort;
    placed.Function = col.Function;
    placed.Group = col.Group;
  }

  for (std::string item; !IsEnd(item = next());) Form.UserSQL.push_back(item);
  Changed();
}

}  // namespace zefa::designer
