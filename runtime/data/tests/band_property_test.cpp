// Seeded random layouts of nested data bands with group headers and footers
// over in-memory views. The same rows go into an in-memory SQLite database,
// whose queries say which rows and groups the printed trace must show and in
// which order; the trace must also keep every band inside its region, tell
// each printed row once, and end within a bounded number of pages. Without
// keep rules, reprints or oversized bands, each band's page, column and top
// must be what a greedy fill of the same sequence gives.
//
// ZF_BAND_SEEDS=N runs N seeds instead of the default (a long run).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/data/tests/view_fixture.h"
#include "runtime/model/data_band.h"

using namespace zefa;

namespace {

struct Placed {
  std::string band;  // "B0".."B2" (data bands), "GH", "GF", "D"
  long key = -1;     // the row key the band printed with
  int page = 0, column = 0;
  double top = 0, height = 0;
  bool split = false;
};

struct Log {
  std::vector<Placed> prints;
  int page = 0;
};

long CurrentKey(TZefaBaseDataView* view) {
  return !view || view->Eof() ? -1 : std::strtol(view->FieldByName("K")->AsString().c_str(), nullptr, 10);
}

void Record(TZefaBand* band, Log* log, TZefaBaseDataView* view) {
  log->prints.push_back(Placed{band->Name(), CurrentKey(view), log->page, band->GetRegion()->CurrentColumn(),
                              band->GetTop(), band->GetHeight(), band->Continuing()});
}

struct TZefaLoggedDataBand : TZefaDataBand {
  ZF_CLASS(TZefaLoggedDataBand)
 public:
  using TZefaDataBand::TZefaDataBand;
  Log* log = nullptr;
  void BeforeBandPrint() override {
    Record(this, log, GetDataView());
    TZefaDataBand::BeforeBandPrint();
  }
};

struct TZefaLoggedBand : TZefaBand {
  ZF_CLASS(TZefaLoggedBand)
 public:
  using TZefaBand::TZefaBand;
  Log* log = nullptr;
  TZefaBaseDataView* view = nullptr;
  void BeforeBandPrint() override { Record(this, log, view); }
};

ZF_DEFINE_CLASS(TZefaLoggedDataBand, TZefaDataBand, "model_fakes")
ZF_DEFINE_CLASS(TZefaLoggedBand, TZefaBand, "model_fakes")

// Sizes are whole sixteenths of an inch, so that sums are exact.
double Sixteenths(int n) { return n / 16.0; }

class Sql {
 public:
  Sql() { sqlite3_open(":memory:", &db_); }
  ~Sql() { sqlite3_close(db_); }
  void Exec(const std::string& text) {
    char* error = nullptr;
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "?";
      sqlite3_free(error);
      ADD_FAILURE() << message << " in " << text;
    }
  }
  std::vector<std::vector<long>> Rows(const std::string& text) {
    std::vector<std::vector<long>> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << text;
      return out;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::vector<long> row;
      for (int c = 0; c < sqlite3_column_count(st); ++c) row.push_back(sqlite3_column_int64(st, c));
      out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
  }
  std::vector<long> Column(const std::string& text) {
    std::vector<long> out;
    for (const auto& r : Rows(text)) out.push_back(r.at(0));
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

struct Scenario {
  unsigned seed = 0;
  int levels = 1, columns = 1;
  int regionHeight = 32;  // sixteenths
  std::vector<int> bandHeight;  // per level
  int groupHeaderHeight = 2, groupFooterHeight = 2, detailHeight = 2;
  std::vector<bool> keepBody, keepRow;
  std::vector<int> orphans;
  bool reprintGroupHeader = false;
  bool tallDetail = false;
  std::vector<std::vector<std::vector<long>>> tables;  // per level: rows of P, K, G

  bool Greedy() const {
    if (reprintGroupHeader || tallDetail) return false;
    for (int i = 0; i < levels; ++i)
      if (keepBody[i] || keepRow[i] || orphans[i]) return false;
    return true;
  }
  std::string Describe() const {
    char b[160];
    std::snprintf(b, sizeof b, "seed %u: %d levels, %d columns, region %d/16 in, %s%s%s", seed, levels, columns,
                  regionHeight, Greedy() ? "greedy" : "kept", reprintGroupHeader ? ", header reprints" : "",
                  tallDetail ? ", tall rows" : "");
    std::string out = b;
    for (int i = 0; i < levels; ++i) {
      std::snprintf(b, sizeof b, "; B%d %d/16%s%s orphans %d", i, bandHeight[i], keepBody[i] ? " body" : "",
                    keepRow[i] ? " row" : "", orphans[i]);
      out += b;
    }
    return out;
  }
};

Scenario MakeScenario(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto chance = [&](int percent) { return pick(1, 100) <= percent; };
  Scenario s;
  s.seed = seed;
  s.levels = pick(1, 3);
  s.columns = pick(1, 3);
  s.regionHeight = pick(12, 64);
  const bool plain = chance(40);
  for (int i = 0; i < s.levels; ++i) {
    s.bandHeight.push_back(i == s.levels - 1 && chance(30) ? 0 : pick(1, 8));
    s.keepBody.push_back(!plain && chance(30));
    s.keepRow.push_back(!plain && chance(20));
    s.orphans.push_back(!plain && chance(20) ? pick(1, 3) : 0);
  }
  s.groupHeaderHeight = pick(1, 6);
  s.groupFooterHeight = pick(1, 6);
  s.detailHeight = pick(1, 8);
  s.reprintGroupHeader = !plain && chance(40);
  s.tallDetail = !plain && chance(15);
  if (s.tallDetail) s.detailHeight = s.regionHeight + pick(1, 16);
  // Keys run through all levels in order; a parent's rows come in the order
  // of their groups, so each group is one run of rows in its body.
  long nextKey = 1;
  s.tables.resize(s.levels);
  std::vector<long> parents{0};
  for (int level = 0; level < s.levels; ++level) {
    const bool inner = level == s.levels - 1;
    std::vector<long> keys;
    for (long p : parents) {
      const int n = level == 0 ? pick(0, 6) : pick(0, inner ? 8 : 3);
      std::vector<long> groups;
      for (int i = 0; i < n; ++i) groups.push_back(inner ? pick(0, 3) : 0);
      std::sort(groups.begin(), groups.end());
      for (long g : groups) {
        s.tables[level].push_back({p, nextKey, g});
        keys.push_back(nextKey++);
      }
    }
    // Orphans: rows whose parent does not exist never print.
    if (level > 0 && chance(30)) s.tables[level].push_back({9999, nextKey++, 0});
    parents = keys;
  }
  return s;
}

struct Outcome {
  Log log;
  int pages = -1;
  std::vector<std::vector<long>> announced;  // CalcNewData, per level
};

Outcome PrintScenario(const Scenario& s) {
  Outcome run;
  std::vector<zefa::testing::TViewPtr> views;
  for (int level = 0; level < s.levels; ++level) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& r : s.tables[level])
      rows.push_back({std::to_string(r[0]), std::to_string(r[1]), std::to_string(r[2])});
    // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
    views.push_back(zefa::testing::MakeView(std::string("V").append(std::to_string(level)),
                                            {{"P", dtInteger}, {"K", dtInteger}, {"G", dtInteger}}, rows));
  }
  TOwned<TZefaRegion> region = MakeOwned<TZefaRegion>(nullptr);
  region->SetWidth(6.0);
  region->SetHeight(Sixteenths(s.regionHeight));
  region->SetColumns(s.columns);
  run.announced.resize(s.levels);
  std::vector<TZefaLoggedDataBand*> bands;
  for (int level = 0; level < s.levels; ++level) {
    auto* b = Create<TZefaLoggedDataBand>(region.get());
    b->SetName(std::string("B").append(std::to_string(level)));
    b->SetParent(region.get());
    b->SetHeight(Sixteenths(s.bandHeight[level]));
    b->SetDataView(views[level].get());
    b->SetKeepBodyTogether(s.keepBody[level]);
    b->SetKeepRowTogether(s.keepRow[level]);
    b->SetOrphanRows(s.orphans[level]);
    b->log = &run.log;
    if (level > 0) {
      b->SetMasterDataView(views[level - 1].get());
      b->SetMasterKey("K");
      b->SetDetailKey("P");
      b->SetControllerBand(bands.back());
      b->GetBandStyle()->SetPrintLoc(SetBit(plDetail));
    }
    auto* view = views[level].get();
    auto* announced = &run.announced[level];
    b->AddListener("CalcNewData", TZefaListenerMethod{[view, announced](TZefaComponent*, void*) {
                                                        announced->push_back(CurrentKey(view));
                                                      },
                                                      nullptr, announced});
    bands.push_back(b);
  }
  TZefaBaseDataView* inner = views.back().get();
  auto controlled = [&](const char* name, int height, TBandPrintLoc loc) {
    auto* b = Create<TZefaLoggedBand>(region.get());
    b->SetName(name);
    b->SetParent(region.get());
    b->SetHeight(Sixteenths(height));
    b->SetControllerBand(bands.back());
    b->GetBandStyle()->SetPrintLoc(SetBit(loc));
    b->log = &run.log;
    b->view = inner;
    if (loc != plDetail) {
      b->SetGroupDataView(inner);
      b->SetGroupKey("G");
    }
    return b;
  };
  auto* header = controlled("GH", s.groupHeaderHeight, plGroupHeader);
  if (s.reprintGroupHeader) {
    header->GetBandStyle()->SetPrintOcc(SetBit(poFirst) | SetBit(poNewPage) | SetBit(poNewColumn));
    header->SetReprintLocs(SetBit(plDetail));
  }
  controlled("D", s.detailHeight, plDetail);
  controlled("GF", s.groupFooterHeight, plGroupFooter);

  // Every row can take a page of its own, and each page at least one band.
  size_t rows = 0;
  for (const auto& t : s.tables) rows += t.size();
  const int maxPages = static_cast<int>(4 * rows + 10);
  region->SaveDesigned();
  region->BeforeReport();
  for (run.log.page = 1; run.log.page <= maxPages; ++run.log.page) {
    region->RestoreDesigned();
    region->SavePrinted();
    region->PrintAll(nullptr);
    if (region->IsFinished()) {
      run.pages = run.log.page;
      break;
    }
  }
  return run;
}

std::vector<long> Keys(const std::vector<Placed>& prints, const std::string& band) {
  std::vector<long> out;
  for (const Placed& p : prints)
    if (p.band == band) out.push_back(p.key);
  return out;
}

// The rows of each level that print, in print order, and the first and last
// row of each group of the innermost level, from SQL.
struct Oracle {
  std::vector<std::vector<long>> rows;
  std::vector<long> groupFirst, groupLast;
};

Oracle AskSql(const Scenario& s) {
  Sql sql;
  for (int level = 0; level < s.levels; ++level) {
    sql.Exec("CREATE TABLE t" + std::to_string(level) + "(p INTEGER, k INTEGER PRIMARY KEY, g INTEGER)");
    std::vector<std::vector<long>> shuffled = s.tables[level];
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(s.seed));
    for (const auto& r : shuffled)
      sql.Exec("INSERT INTO t" + std::to_string(level) + " VALUES(" + std::to_string(r[0]) + "," +
               std::to_string(r[1]) + "," + std::to_string(r[2]) + ")");
  }
  Oracle o;
  for (int level = 0; level < s.levels; ++level) {
    // t0 JOIN t1 ON t1.p = t0.k ... ordered by the keys from the top down.
    std::string from = "t0", order = "t0.k";
    for (int i = 1; i <= level; ++i) {
      // Appended, not "literal" + string: GCC 12 warns falsely on that at -O3.
      const std::string t = std::string("t").append(std::to_string(i)), up = std::string("t").append(std::to_string(i - 1));
      from += " JOIN " + t + " ON " + t + ".p = " + up + ".k";
      order += ", " + t + ".k";
    }
    const std::string me = "t" + std::to_string(level);
    o.rows.push_back(sql.Column("SELECT " + me + ".k FROM " + from + " WHERE t0.p = 0 ORDER BY " + order));
    if (level == s.levels - 1) {
      const std::string groups = "SELECT min(" + me + ".k), max(" + me + ".k) FROM " + from +
                                 " WHERE t0.p = 0 GROUP BY " + me + ".p, " + me + ".g ORDER BY min(" + me + ".k)";
      for (const auto& g : sql.Rows(groups)) {
        o.groupFirst.push_back(g[0]);
        o.groupLast.push_back(g[1]);
      }
      const long count = sql.Column("SELECT count(*) FROM " + from + " WHERE t0.p = 0").at(0);
      EXPECT_EQ(count, static_cast<long>(o.rows.back().size()));
    }
  }
  return o;
}

std::string Dump(const std::vector<Placed>& prints) {
  std::string out;
  for (const Placed& p : prints) {
    char b[96];
    std::snprintf(b, sizeof b, "\n  %d.%d %s %ld %.4f+%.4f%s", p.page, p.column, p.band.c_str(), p.key, p.top,
                  p.height, p.split ? " split" : "");
    out += b;
  }
  return out;
}

void Check(const Scenario& s) {
  SCOPED_TRACE(s.Describe());
  const Outcome run = PrintScenario(s);
  const Oracle o = AskSql(s);
  const std::vector<Placed>& prints = run.log.prints;
  ASSERT_GT(run.pages, 0) << "the region never finished" << Dump(prints);
  const std::string inner = "B" + std::to_string(s.levels - 1);

  // Each row of each level once, in order; each printed row told once.
  for (int level = 0; level < s.levels; ++level) {
    EXPECT_EQ(Keys(prints, "B" + std::to_string(level)), o.rows[level]) << "level " << level << Dump(prints);
    EXPECT_EQ(run.announced[level], o.rows[level]) << "CalcNewData of level " << level;
  }
  EXPECT_EQ(Keys(prints, "D"), o.rows.back()) << Dump(prints);
  EXPECT_EQ(Keys(prints, "GF"), o.groupLast) << Dump(prints);

  // Group headers: the first print of each group comes before its first row,
  // its footer after its last; further headers only reprint a group in
  // progress at the start of a page or column.
  std::map<long, size_t> detailAt;
  for (size_t i = 0; i < prints.size(); ++i)
    if (prints[i].band == "D") detailAt[prints[i].key] = i;
  std::vector<long> firstHeaders;
  size_t group = 0;
  bool open = false;
  for (size_t i = 0; i < prints.size(); ++i) {
    const Placed& p = prints[i];
    if (p.band == "GH") {
      if (!open) {
        firstHeaders.push_back(p.key);
        open = true;
        if (group < o.groupFirst.size() && detailAt.count(o.groupFirst[group])) {
          EXPECT_LT(i, detailAt[o.groupFirst[group]]) << "header after its first row" << Dump(prints);
        }
      } else {
        EXPECT_TRUE(s.reprintGroupHeader) << "header printed twice at " << i << Dump(prints);
        const Placed& before = prints[i - 1];
        EXPECT_TRUE(before.page != p.page || before.column != p.column)
            << "a reprinted header not at the start of a page or column, at " << i << Dump(prints);
      }
    } else if (p.band == "GF") {
      EXPECT_TRUE(open) << "footer without its header at " << i << Dump(prints);
      if (group < o.groupLast.size() && detailAt.count(o.groupLast[group])) {
        EXPECT_GT(i, detailAt[o.groupLast[group]]) << "footer before its last row" << Dump(prints);
      }
      open = false;
      ++group;
    } else if (p.band == "D") {
      EXPECT_TRUE(open) << "row outside a group at " << i << Dump(prints);
    }
  }
  EXPECT_EQ(firstHeaders, o.groupFirst) << Dump(prints);

  // Nothing below the region but the piece of a band that goes on.
  const double bottom = Sixteenths(s.regionHeight);
  for (const Placed& p : prints) {
    if (!p.split) {
      EXPECT_LE(p.top + p.height, bottom + 1e-9) << p.band << " " << p.key << Dump(prints);
    }
  }

  if (!s.Greedy()) return;
  // Without keep rules: a band goes on in the next column, or page, exactly
  // when it does not fit below the last one.
  int page = 1, column = 1;
  double cursor = 0;
  for (const Placed& p : prints) {
    if (cursor + p.height > bottom + 1e-9) {
      cursor = 0;
      if (++column > s.columns) {
        column = 1;
        ++page;
      }
    }
    EXPECT_EQ(p.page, page) << p.band << " " << p.key << Dump(prints);
    EXPECT_EQ(p.column, column) << p.band << " " << p.key << Dump(prints);
    EXPECT_NEAR(p.top, cursor, 1e-9) << p.band << " " << p.key << Dump(prints);
    if (p.page != page || p.column != column) return;  // one report is enough
    cursor += p.height;
  }
  EXPECT_EQ(run.pages, prints.empty() ? 1 : page);
}

}  // namespace

TEST(BandProperties, RandomLayoutsAgreeWithSql) {
  int seeds = 300;
  if (const char* n = std::getenv("ZF_BAND_SEEDS")) seeds = std::max(1, std::atoi(n));
  for (int seed = 1; seed <= seeds; ++seed) {
    Check(MakeScenario(static_cast<unsigned>(seed)));
    if (::testing::Test::HasFailure()) break;  // one failing seed at a time
  }
}
