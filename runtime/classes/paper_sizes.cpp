/*
 * Keeps a fixed table of paper sizes and finds a row by paper number or by name. Both searches go
 * through the rows in order and return a pointer into the table itself, which stays valid for the
 * whole run and must not be freed. Null means no row matched.
 */
#include "runtime/classes/paper_sizes.h"

namespace zefa {

namespace {
// Millimeters to inches: mm(210) is about 8.27.
constexpr double mm(double v) { return v / 25.4; }
}  // namespace

// The rows are not sorted by number, so a search cannot stop early. kPaperSizeCount must change
// along with them: too many rows do not compile, while too few leave zeroed rows at the end, whose
// null Name would break the comparison in FindPaperSizeByName. Default and Custom have no size, so
// check for 0 before using Width or Height.
const TPaperSizeName PaperSizeName[kPaperSizeCount] = {
    {"Default", -1, 0, 0},
    {"Custom", 256, 0, 0},
    {"Letter, 8 1/2- by 11-inches", 1, 8.5, 11},
    {"Legal, 8 1/2- by 14-inches", 5, 8.5, 14},
    {"A4 Sheet, 210- by 297-millimeters", 9, mm(210), mm(297)},
    {"C Sheet, 17- by 22-inches", 24, 17, 22},
    {"D Sheet, 22- by 34-inches", 25, 22, 34},
    {"E Sheet, 34- by 44-inches", 26, 34, 44},
    {"Letter Small, 8 1/2- by 11-inches", 2, 8.5, 11},
    {"Tabloid, 11- by 17-inches", 3, 11, 17},
    {"Ledger, 17- by 11-inches", 4, 17, 11},
    {"Statement, 5 1/2- by 8 1/2-inches", 6, 5.5, 8.5},
    {"Executive, 7 1/4- by 10 1/2-inches", 7, 7.25, 10.5},
    {"A3 sheet, 297- by 420-millimeters", 8, mm(297), mm(420)},
    {"A4 small sheet, 210- by 297-millimeters", 10, mm(210), mm(297)},
    {"A5 sheet, 148- by 210-millimeters", 11, mm(148), mm(210)},
    {"B4 sheet, 250- by 354-millimeters", 12, mm(250), mm(354)},
    {"B5 sheet, 182- by 257-millimeter paper", 13, mm(182), mm(257)},
    {"Folio, 8 1/2- by 13-inch paper", 14, 8.5, 13},
    {"Quarto, 215- by 275-millimeter paper", 15, mm(215), mm(275)},
    {"10- by 14-inch sheet", 16, 10, 14},
    {"11- by 17-inch sheet", 17, 11, 17},
    {"Note, 8 1/2- by 11-inches", 18, 8.5, 11},
    {"#9 Envelope, 3 7/8- by 8 7/8-inches", 19, 3.875, 8.875},
    {"#10 Envelope, 4 1/8- by 9 1/2-inches", 20, 4.125, 9.5},
    {"#11 Envelope, 4 1/2- by 10 3/8-inches", 21, 4.5, 10.375},
    {"#12 Envelope, 4 3/4- by 11-inches", 22, 4.75, 11},
    {"#14 Envelope, 5- by 11 1/2-inches", 23, 5, 11.5},
    {"DL Envelope, 110- by 220-millimeters", 27, mm(110), mm(220)},
    {"C5 Envelope, 162- by 229-millimeters", 28, mm(162), mm(229)},
    {"C3 Envelope,  324- by 458-millimeters", 29, mm(324), mm(458)},
    {"C4 Envelope,  229- by 324-millimeters", 30, mm(229), mm(324)},
    {"C6 Envelope,  114- by 162-millimeters", 31, mm(114), mm(162)},
    {"C65 Envelope, 114- by 229-millimeters", 32, mm(114), mm(229)},
    {"B4 Envelope,  250- by 353-millimeters", 33, mm(250), mm(353)},
    {"B5 Envelope,  176- by 250-millimeters", 34, mm(176), mm(250)},
    {"B6 Envelope,  176- by 125-millimeters", 35, mm(176), mm(125)},
    {"Italy Envelope, 110- by 230-millimeters", 36, mm(110), mm(230)},
    {"Monarch Envelope, 3 7/8- by 7 1/2-inches", 37, 3.875, 7.5},
    {"6 3/4 Envelope, 3 5/8- by 6 1/2-inches", 38, 3.625, 6.5},
    {"US Std Fanfold, 14 7/8- by 11-inches", 39, 14.875, 11},
    {"German Std Fanfold, 8 1/2- by 12-inches", 40, 8.5, 12},
    {"German Legal Fanfold, 8 1/2- by 13-inches", 41, 8.5, 13},
};

// -1 finds Default and 256 finds Custom, while 42 finds nothing.
const TPaperSizeName* FindPaperSize(int32_t PaperSize) {
  for (const auto& row : PaperSizeName)
    if (row.PaperSize == PaperSize) return &row;
  return nullptr;
}

// The whole name must match, including letter case and spacing: "C3 Envelope,  324- by
// 458-millimeters" has two spaces after the comma.
const TPaperSizeName* FindPaperSizeByName(const std::string& Name) {
  for (const auto& row : PaperSizeName)
    if (Name == row.Name) return &row;
  return nullptr;
}

}  // namespace zefa
