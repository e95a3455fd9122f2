/*
 * Turns component properties into text for editing and back again. GetValue reads the selected
 * instances, SetValue parses a text and ends either in a write through SetOrdValue or
 * SetFloatValue or without a change, and GetValues lists the choices. The editors for component
 * references narrow their candidates in IncludeComponent, and some editors also paint a small
 * sample beside the text. Object references travel through SetOrdValue as addresses. Project data
 * is reached from the first instance, with the global project manager as fallback, and UserLevel 2
 * widens some of the choices.
 */
#include "designer/tools/prop_editors/prop_editor_family.h"
#include "designer/tools/color_picker/color_table.h"

#include <cctype>
#include <cmath>
#include <set>

#include "platform/canvas.h"
#include "platform/services.h"
#include "runtime/classes/format.h"
#include "runtime/classes/paper_sizes.h"
#include "runtime/classes/string_list.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"
#include "runtime/data/data_view.h"
#include "runtime/model/calc_components.h"
#include "runtime/model/project_manager.h"
#include "runtime/model/zefa_class.h"
#include "runtime/model/zefa_control.h"
#include "runtime/model/zefa_define.h"
#include "runtime/model/zefa_font.h"
#include "runtime/model/zefa_page.h"
#include "runtime/model/zefa_report.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaCursorPropertyEditor, TZefaPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaColorPropertyEditor, TZefaPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaPenStylePropertyEditor, TZefaEnumPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaFillStylePropertyEditor, TZefaEnumPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaNamePropertyEditor, TZefaStringPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaFontPropertyEditor, TZefaPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaMirrorPropertyEditor, TZefaComponentPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaGotoPagePropertyEditor, TZefaComponentPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaLockedPropertyEditor, TZefaEnumPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaUnitsPropertyEditor, TZefaPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaPasswordPropertyEditor, TZefaStringPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaCategoryPropertyEditor, TZefaStringPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaPagePropertyEditor, TZefaComponentPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaPaperSizePropertyEditor, TZefaPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaBinPropertyEditor, TZefaPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaSecurityPropertyEditor, TZefaComponentPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaTextPropertyEditor, TZefaStringPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaControllerPropertyEditor, TZefaComponentPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaInitializerPropertyEditor, TZefaComponentPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaCalcVarPropertyEditor, TZefaComponentPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaDestParamPropertyEditor, TZefaStringPropertyEditor, "prop_editor_family")
ZF_DEFINE_CLASS(TZefaDestPIVarPropertyEditor, TZefaStringPropertyEditor, "prop_editor_family")

// ---- Tables ---------------------------------------------------------------------

const TPropEditorCursorName kCursorNames[22] = {
    {-21, "crHandPoint"}, {-20, "crHelp"},      {-19, "crAppStart"},  {-18, "crNo"},
    {-17, "crSQLWait"},   {-16, "crMultiDrag"}, {-15, "crVSplit"},    {-14, "crHSplit"},
    {-13, "crNoDrop"},    {-12, "crDrag"},      {-11, "crHourGlass"}, {-10, "crUpArrow"},
    {-9, "crSizeWE"},     {-8, "crSizeNWSE"},   {-7, "crSizeNS"},     {-6, "crSizeNESW"},
    {-5, "crSize"},       {-4, "crIBeam"},      {-3, "crCross"},      {-2, "crArrow"},
    {-1, "crNone"},       {0, "crDefault"},
};

// Colours as platform values, $00BBGGRR: the designer's colour table, then
// the special and system colours.
constinit const std::array<TPropEditorColorName, kNamedColorCount> kNamedColors = [] {
  // Stops the build when the designer's table and the count disagree, since the loops below rely
  // on the count to split the array.
  static_assert(designer::kNamedColors.size() == kPickerColorCount);
  constexpr TPropEditorColorName kSystemColors[kNamedColorCount - kPickerColorCount] = {
    {"clNone", 0x1FFFFFFF},     {"clDefault", 0x20000000},
    {"clScrollBar", 0x80000000}, {"clBackground", 0x80000001}, {"clActiveCaption", 0x80000002},
    {"clInactiveCaption", 0x80000003}, {"clMenu", 0x80000004}, {"clWindow", 0x80000005},
    {"clWindowFrame", 0x80000006}, {"clMenuText", 0x80000007}, {"clWindowText", 0x80000008},
    {"clCaptionText", 0x80000009}, {"clActiveBorder", 0x8000000A}, {"clInactiveBorder", 0x8000000B},
    {"clAppWorkSpace", 0x8000000C}, {"clHighlight", 0x8000000D}, {"clHighlightText", 0x8000000E},
    {"clBtnFace", 0x8000000F},  {"clBtnShadow", 0x80000010}, {"clGrayText", 0x80000011},
    {"clBtnText", 0x80000012},  {"clInactiveCaptionText", 0x80000013}, {"clBtnHighlight", 0x80000014},
    {"cl3DDkShadow", 0x80000015}, {"cl3DLight", 0x80000016}, {"clInfoText", 0x80000017},
    {"clInfoBk", 0x80000018},
  };
  std::array<TPropEditorColorName, kNamedColorCount> all{};
  for (int i = 0; i < kPickerColorCount; ++i)
    all[i] = {designer::kNamedColors[i].Name, static_cast<uint32_t>(designer::kNamedColors[i].Value)};
  // The special and system colours must stay behind the picker colours: GetValues offers the first
  // kPickerColorCount entries alone when UserLevel is not 2.
  for (int i = kPickerColorCount; i < kNamedColorCount; ++i) all[i] = kSystemColors[i - kPickerColorCount];
  return all;
}();

// The index is the bit number in the font style, as FontText tests 1u << index, so the order of
// the names is fixed.
const char* const kFontStyleNames[4] = {"Bold", "Italic", "Underline", "Strikeout"};

namespace {

// The text every instance gives, or empty when two differ.
template <class F>
std::string AllAgree(int Count, F&& TextOf) {
  // An empty result can also mean no instances, or instances whose texts are all empty, so a
  // caller cannot read it as proof of a difference.
  if (Count == 0) return {};
  std::string first = TextOf(0);
  for (int i = 1; i < Count; ++i)
    if (TextOf(i) != first) return {};
  return first;
}

// False for an empty selection, which lets callers read GetOrdValue(0) straight after a true
// result.
bool AllOrdAgree(const TZefaPropertyEditor& E) {
  for (int i = 1; i < E.InstCount(); ++i)
    if (E.GetOrdValue(i) != E.GetOrdValue(0)) return false;
  return E.InstCount() > 0;
}

// Only tells the user; callers return without writing, so the property keeps its value. A
// translated text whose placeholders do not suit Format raises EConvertError, and the English
// wording then takes its place.
void RefuseEntry(const std::string& Text) {
  std::string text;
  try {
    text = Format(Trans("\"%s\" is not a valid entry."), {Text});
  } catch (const EConvertError&) {
    text = Format("\"%s\" is not a valid entry.", {Text});
  }
  platform::Services().MessageBox(platform::MsgKind::Error, text, platform::mbOK, platform::mrOk);
}

// Null when nothing is selected or the first instance is not a TZefaComponent, so callers must
// allow for null.
TZefaComponent* Inst0(const TZefaPropertyEditor& E) {
  return E.InstCount() ? dynamic_cast<TZefaComponent*>(E.GetInstance(0)) : nullptr;
}

// A null component, or one whose project is not a TZefaProjectManager, falls back to the global
// ProjectManager. The result is still null if that is unset or of another class.
TZefaProjectManager* ProjectOf(TZefaComponent* C) {
  auto* pm = C ? dynamic_cast<TZefaProjectManager*>(C->ProjectComponent()) : nullptr;
  return pm ? pm : dynamic_cast<TZefaProjectManager*>(ProjectManager);
}

// Packs an object's address into the integer that SetOrdValue takes; null becomes 0, the value the
// editors below use to clear a reference.
int64_t PointerValue(TObject* O) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(O)); }

// Whether Ancestor is on Component's parent chain (Component itself
// excluded). The chain is bounded in case a hostile project made a loop.
bool HasOnParentChain(TZefaComponent* Component, TZefaComponent* Ancestor) {
  std::set<TZefaComponent*> seen;
  for (TZefaComponent* p = Component ? Component->Parent() : nullptr; p; p = p->Parent()) {
    if (p == Ancestor) return true;
    // A repeated parent means the chain loops without having met Ancestor, so the walk ends with
    // false instead of running forever.
    if (!seen.insert(p).second) return false;
  }
  return false;
}

}  // namespace

// ---- Cursor ---------------------------------------------------------------------

std::string TZefaCursorPropertyEditor::GetValue() {
  if (!AllOrdAgree(*this)) return {};
  const int64_t v = GetOrdValue(0);
  // A value beyond the table (set by code or a loaded project) shows as its number.
  if (v < -21 || v > 0) return std::to_string(v);
  // The table runs without gaps from -21 to 0, so adding 21 gives the index: -12 becomes 9, which
  // is crDrag. A new cursor value must keep that run unbroken or this lookup goes wrong.
  return kCursorNames[v + 21].Name;
}

void TZefaCursorPropertyEditor::SetValue(const std::string& Value) {
  int32_t v = 0;
  // A number outside -21 to 0 is not written; it falls through to the name search, matches nothing
  // there and ends in the message.
  if (TryStrToIntDec(Value, v) && v >= -21 && v <= 0) return SetOrdValue(v);
  for (int i = 21; i >= 0; --i)
    if (SameText(kCursorNames[i].Name, Value)) return SetOrdValue(kCursorNames[i].Value);
  RefuseEntry(Value);
}

void TZefaCursorPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  // crSize (-5) is left out of the offered names, although GetValue still shows it and SetValue
  // still accepts it.
  for (const TPropEditorCursorName& c : kCursorNames)
    if (c.Value != -5) Strings->Add(c.Name);
}

// ---- Colour ----------------------------------------------------------------------

std::string ColorToText(int32_t Color) {
  for (const TPropEditorColorName& c : kNamedColors)
    if (static_cast<int32_t>(c.Color) == Color) return c.Name;
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<uint32_t>(Color));
  return buf;
}

bool ColorFromText(const std::string& Text, int32_t& Color) {
  const std::string t = Trim(Text);
  if (TryStrToInt(t, Color)) return true;
  if (t.size() > 1 && t[0] == '$') {
    // At most eight digits: a longer text has no 32-bit colour.
    if (t.size() > 9) return false;
    // Accumulates unsigned, so eight digits with the top bit set do not overflow. The digits 1F
    // give 1, then 1 * 16 + 15 = 31; the cast at the end keeps the same 32 bits.
    uint32_t v = 0;
    for (size_t i = 1; i < t.size(); ++i) {
      const char c = t[i];
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      v = v * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                                                                     : std::toupper(c) - 'A' + 10);
    }
    Color = static_cast<int32_t>(v);
    return true;
  }
  // Searches the whole table whatever the UserLevel, so a system colour can be typed even where
  // the list does not offer it.
  for (const TPropEditorColorName& c : kNamedColors)
    if (SameText(c.Name, t)) {
      Color = static_cast<int32_t>(c.Color);
      return true;
    }
  return false;
}

// Colours that differ between instances show as empty text, which PaintValue then leaves
// unpainted.
std::string TZefaColorPropertyEditor::GetValue() {
  if (!AllOrdAgree(*this)) return {};
  return ColorToText(static_cast<int32_t>(GetOrdValue(0)));
}

void TZefaColorPropertyEditor::SetValue(const std::string& Value) {
  int32_t c = 0;
  if (!ColorFromText(Value, c)) return RefuseEntry(Value);
  SetOrdValue(c);
}

void TZefaColorPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  const int n = UserLevel == 2 ? kNamedColorCount : kPickerColorCount;
  for (int i = 0; i < n; ++i) Strings->Add(kNamedColors[i].Name);
}

void TZefaColorPropertyEditor::PaintValue(TCanvas& Canvas, const TRect& Rect, const std::string& Value) {
  if (Value.empty()) return;
  // The text begins 44 units from the left, clear of the sample box that spans 1 to 41.
  // PaintStyleBox uses the same measures, so change them together to keep the samples aligned.
  Canvas.TextRect(Rect, Rect.Left + 44, Rect.Top + 1, Value);
  Canvas.Pen().SetColor(0);
  Canvas.Pen().SetStyle(psSolid);
  Canvas.Brush().SetStyle(bsSolid);
  // The box shows the first instance's stored colour, not one parsed from Value; with no instance
  // it is filled with 0.
  Canvas.Brush().SetColor(InstCount() ? static_cast<TColor>(GetOrdValue(0)) : 0);
  Canvas.Rectangle(Rect.Left + 1, Rect.Top + 1, Rect.Left + 41, Rect.Bottom - 1);
}

// ---- Pen and fill style ----------------------------------------------------------

namespace {

// Draws the text and an empty white box, on which the pen and fill style editors then paint their
// sample. Pen and brush are set in full first, so nothing left from earlier drawing shows through,
// and both are solid on return.
void PaintStyleBox(TCanvas& Canvas, const TRect& Rect, const std::string& Value) {
  Canvas.TextRect(Rect, Rect.Left + 44, Rect.Top + 1, Value);
  Canvas.Pen().SetColor(0);
  Canvas.Pen().SetStyle(psSolid);
  Canvas.Brush().SetStyle(bsSolid);
  Canvas.Brush().SetColor(0xFFFFFF);
  Canvas.Rectangle(Rect.Left + 1, Rect.Top + 1, Rect.Left + 41, Rect.Bottom - 1);
}

}  // namespace

void TZefaPenStylePropertyEditor::PaintValue(TCanvas& Canvas, const TRect& Rect, const std::string& Value) {
  if (Value.empty()) return;
  PaintStyleBox(Canvas, Rect, Value);
  const int64_t style = GetOrdValue(0);
  // A stored number outside the pen styles must not be cast to TPenStyle, so it is drawn as a
  // solid line.
  Canvas.Pen().SetStyle(style >= psSolid && style <= psInsideFrame ? static_cast<TPenStyle>(style) : psSolid);
  // The line runs through the middle of the row: for Top 10 and Bottom 30 it lies at 20.
  const int32_t m = (Rect.Top + Rect.Bottom) / 2;
  Canvas.MoveTo(Rect.Left + 1, m);
  Canvas.LineTo(Rect.Left + 40, m);
  // Puts the pen back to solid so that a dashed style does not carry over into later drawing on
  // the same canvas.
  Canvas.Pen().SetStyle(psSolid);
}

void TZefaFillStylePropertyEditor::PaintValue(TCanvas& Canvas, const TRect& Rect, const std::string& Value) {
  if (Value.empty()) return;
  PaintStyleBox(Canvas, Rect, Value);
  const int64_t style = GetOrdValue(0);
  // "fsNone" has no brush style: its box stays empty and white.
  if (style < bsSolid || style > bsDiagCross) return;
  // Paints over the white box with the stored style in black, then returns the brush to solid for
  // whatever is drawn next.
  Canvas.Brush().SetColor(0);
  Canvas.Brush().SetStyle(static_cast<TBrushStyle>(style));
  Canvas.Rectangle(Rect.Left + 1, Rect.Top + 1, Rect.Left + 41, Rect.Bottom - 1);
  Canvas.Brush().SetStyle(bsSolid);
}

// ---- Font -----------------------------------------------------------------------

namespace {

std::string FontText(const TZefaFont* Font) {
  if (!Font) return {};
  // Builds name, size and then the set styles in bit order: Arial at 10 with style bits 0 and 2
  // gives "Arial,10,Bold,Underline".
  std::string text = Font->GetName() + "," + std::to_string(Font->GetSize());
  for (int bit = 0; bit < 4; ++bit)
    if (Font->GetStyle() & (1u << bit)) text += std::string(",") + kFontStyleNames[bit];
  return text;
}

}  // namespace

// Compares the fonts by this text alone, so two fonts that differ only in colour count as equal
// and their common text is shown.
std::string TZefaFontPropertyEditor::GetValue() {
  return AllAgree(InstCount(), [&](int i) {
    return FontText(dynamic_cast<TZefaFont*>(GetObjectProp(GetInstance(i), *GetPropInfo(i))));
  });
}

void TZefaFontPropertyEditor::Edit() {
  if (InstCount() == 0) return;
  // The dialog starts from the first instance's font. If that property holds no font, the request
  // keeps its own defaults.
  auto* font = dynamic_cast<TZefaFont*>(GetObjectProp(GetInstance(0), *GetPropInfo(0)));
  platform::FontDialogRequest request;
  if (font) {
    request.Name = font->GetName();
    request.Size = font->GetSize();
    request.Bold = font->GetStyle() & fsBold;
    request.Italic = font->GetStyle() & fsItalic;
    request.Underline = font->GetStyle() & fsUnderline;
    request.StrikeOut = font->GetStyle() & fsStrikeOut;
    request.Color = static_cast<uint32_t>(font->GetColor());
  }
  // Cancel leaves here, before anything has been created or written.
  if (!platform::Services().FontDialog(request)) return;
  TOwned<TZefaFont> chosen(Create<TZefaFont>());
  // Begins with the current font's settings and then lays the dialog's answers over them, so the
  // existing font object is not changed directly by this method.
  if (font) chosen->Assign(font);
  chosen->SetNameValue(request.Name);
  chosen->SetSizeValue(request.Size);
  chosen->SetStyleValue(static_cast<TFontStyles>((request.Bold ? fsBold : 0) | (request.Italic ? fsItalic : 0) |
                                                 (request.Underline ? fsUnderline : 0) |
                                                 (request.StrikeOut ? fsStrikeOut : 0)));
  chosen->SetColorValue(static_cast<TColor>(request.Color));
  SetOrdValue(PointerValue(chosen.get()));
}

// ---- Mirror ---------------------------------------------------------------------

bool TZefaMirrorPropertyEditor::IncludeComponent(TZefaComponent* Component, const TClassInfo* PropertyClass) {
  // The inherited filter comes first; the rules below can only narrow what it lets through.
  if (!TZefaComponentPropertyEditor::IncludeComponent(Component, PropertyClass)) return false;
  TZefaComponent* inst = Inst0(*this);
  if (!inst || Component == inst) return false;
  // A candidate must be of the edited component's class or derived from it. UserLevel 2 also
  // admits the other direction, a candidate whose class is an ancestor of the edited one.
  const bool related = Component->InheritsFrom(inst->ClassType()) ||
                       (UserLevel == 2 && inst->InheritsFrom(Component->ClassType()));
  if (!related) return false;
  // Refuses a container of the edited component, since mirroring it would bring the edited
  // component in again as part of its own content.
  if (HasOnParentChain(inst, Component)) return false;
  auto* control = dynamic_cast<TZefaControl*>(Component);
  // Only controls have a mirror chain to follow, so another kind of component is accepted at this
  // point.
  if (!control) return true;
  // The chain this candidate would pull in: it may not come back to the
  // edited control or into the candidate's own children, and a loop of
  // mirrors elsewhere (a damaged project) refuses the candidate too.
  std::set<TZefaControl*> seen{control};
  // Example: when the candidate mirrors B and B mirrors the edited control, the second step meets
  // inst and the candidate is refused.
  for (TZefaControl* m = control->GetMirror(); m; m = m->GetMirror()) {
    if (m == inst || HasOnParentChain(m, Component)) return false;
    if (!seen.insert(m).second) return false;
  }
  return true;
}

// ---- Goto page ------------------------------------------------------------------

bool TZefaGotoPagePropertyEditor::IncludeComponent(TZefaComponent* Component, const TClassInfo*) {
  auto* page = dynamic_cast<TZefaPage*>(Component);
  auto* inst = dynamic_cast<TZefaPage*>(Inst0(*this));
  if (!page || !inst || page == inst) return false;
  // A global page may lead only to another global page, while an ordinary page may lead to either
  // kind.
  if (inst->IsGlobal() && !page->IsGlobal()) return false;
  std::set<TZefaPage*> seen;
  // Follows the goto pages from the candidate to see whether they come back to the edited page. If
  // A is edited, B leads to C and C leads to A, then B is refused.
  for (TZefaPage* p = page; p; p = p->GetGotoPage()) {
    if (p == inst) return false;
    if (!seen.insert(p).second) return false;  // a loop that never reaches the edited page
    // A page in gmGotoNotDone mode ends the walk with acceptance, even if its own goto page would
    // lead back. The test comes after the comparison with inst, so the edited page itself is still
    // refused first.
    if (p->GetGotoMode() == gmGotoNotDone) return true;
  }
  return true;
}

// ---- Locked ---------------------------------------------------------------------

std::string TZefaLockedPropertyEditor::GetValue() {
  // Words the lock state of the whole selection: plain True or False, True with the locker's name,
  // or True (multiple). An empty text means that some instances are locked and others are not.
  if (InstCount() == 0) return {};
  auto* first = Inst0(*this);
  TZefaComponent* locker = first ? first->GetLocker() : nullptr;
  // The container that locks the selection; multiple once two differ.
  TZefaComponent* by = nullptr;
  bool multiple = false;
  std::string word = "False";
  // A component that is its own locker takes its word from the property and leaves by null, since
  // no container is to be named.
  if (locker == first && locker) {
    word = GetOrdValue(0) != 0 ? "True" : "False";
  } else if (locker) {
    word = "True";
    by = locker;
  }
  for (int i = 1; i < InstCount(); ++i) {
    auto* c = dynamic_cast<TZefaComponent*>(GetInstance(i));
    TZefaComponent* l = c ? c->GetLocker() : nullptr;
    // Compares the untranslated words, so the result does not depend on the language; translation
    // happens only at the end.
    if ((l ? "True" : "False") != word) return {};
    if (!l) continue;
    if (l == c) {
      // A component locked by itself next to one locked by a container counts as multiple. The
      // branch below covers the reverse order, where by is still null, and also two different
      // containers. Two components both locked by Box1 pass both tests and give "True (by Box1)".
      if (by) multiple = true;
    } else if (l != by) {
      multiple = true;
    }
  }
  if (multiple) return Trans("True (multiple)");
  if (!by) return Trans(word);
  try {
    return Format(Trans("True (by %s)"), {by->Name()});
  } catch (const EConvertError&) {
    return Format("True (by %s)", {by->Name()});
  }
}

// ---- Units ----------------------------------------------------------------------

double TZefaUnitsPropertyEditor::Factor() const {
  TZefaProjectManager* pm = ProjectOf(Inst0(*this));
  const double f = pm ? pm->GetUnitsFactor() : 1.0;
  // Zero would break the division in SetValue, and a factor that is not finite would spoil both
  // directions, so either one counts as 1, as does a missing project.
  return std::isfinite(f) && f != 0 ? f : 1.0;
}

std::string TZefaUnitsPropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  // Compares the stored numbers, not the rounded texts, so values that differ only beyond the
  // shown precision still give an empty text.
  const double first = GetFloatValue(0);
  for (int i = 1; i < InstCount(); ++i)
    if (GetFloatValue(i) != first) return {};
  // Stored values are multiplied for display and divided on entry: with a factor of 2.54, a stored
  // 2 shows as 5.08, and typing 5.08 stores 2 again. The clamp comes before the cast because a
  // precision of 300 would otherwise wrap to 44.
  return Flt2Str(first * Factor(), static_cast<uint8_t>(std::clamp(FloatPropPrecision, 0, 255)));
}

void TZefaUnitsPropertyEditor::SetValue(const std::string& Value) {
  double v = 0;
  // Tests the quotient, not just the typed number: 1e308 is finite, but with a factor of 0.1 the
  // division overflows to infinity and the entry is refused.
  if (!TryStrToFloat(Value, v) || !std::isfinite(v / Factor())) {
    std::string text;
    try {
      text = Format(Trans("\"%s\" is not a valid floating point."), {Value});
    } catch (const EConvertError&) {
      text = Format("\"%s\" is not a valid floating point.", {Value});
    }
    platform::Services().MessageBox(platform::MsgKind::Error, text, platform::mbOK, platform::mrOk);
    return;
  }
  SetFloatValue(v / Factor());
}

// ---- Category -------------------------------------------------------------------

void TZefaCategoryPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  TZefaProjectManager* pm = ProjectOf(Inst0(*this));
  // Adds the project's categories as choices, and adds nothing if there is no project or it has no
  // category list.
  if (pm && pm->GetCategories()) Strings->AddStrings(*pm->GetCategories());
}

// ---- First page -----------------------------------------------------------------

namespace {

// Takes direct children only and skips those that are not pages. A null report gives an empty
// list, which is how a first instance that is not a report ends up offering no pages.
std::vector<TZefaPage*> ChildPages(TZefaComponent* Report) {
  std::vector<TZefaPage*> pages;
  if (!Report) return pages;
  for (int i = 0; i < Report->ChildCount(); ++i)
    if (auto* p = dynamic_cast<TZefaPage*>(Report->Child(i))) pages.push_back(p);
  return pages;
}

}  // namespace

// Reads the first instance alone, so in a mixed selection the text is that of the first one.
std::string TZefaPagePropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  auto* page = dynamic_cast<TZefaComponent*>(GetObjectProp(GetInstance(0), *GetPropInfo(0)));
  return page ? page->Name() : std::string();
}

void TZefaPagePropertyEditor::SetValue(const std::string& Value) {
  if (InstCount() == 0) return;
  // An empty text clears the reference, so it must be handled before the search, which would
  // otherwise refuse it.
  if (Value.empty()) return SetOrdValue(0);
  TZefaPage* found = nullptr;
  // The search runs to the end, so among pages whose names compare equal the last one is taken.
  for (TZefaPage* p : ChildPages(dynamic_cast<TZefaReport*>(Inst0(*this))))
    if (SameText(p->Name(), Value)) found = p;
  if (!found) return RefuseEntry(Value);
  SetOrdValue(PointerValue(found));
}

void TZefaPagePropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  for (TZefaPage* p : ChildPages(dynamic_cast<TZefaReport*>(Inst0(*this)))) Strings->Add(p->Name());
}

// ---- Paper size and bin -----------------------------------------------------------

std::string TZefaPaperSizePropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  const int64_t v = GetOrdValue(0);
  // A size that is not in the table shows as empty text, not as its number.
  for (const TPaperSizeName& p : PaperSizeName)
    if (p.PaperSize == v) return p.Name;
  return {};
}

// The first matching name wins. A text that matches none leaves the property as it is, without a
// message; the bin editor below works the same way.
void TZefaPaperSizePropertyEditor::SetValue(const std::string& Value) {
  for (const TPaperSizeName& p : PaperSizeName)
    if (SameText(p.Name, Value)) return SetOrdValue(p.PaperSize);
}

void TZefaPaperSizePropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  for (const TPaperSizeName& p : PaperSizeName) Strings->Add(p.Name);
}

std::string TZefaBinPropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  const int64_t v = GetOrdValue(0);
  for (const TZefaBinName& b : BinNames)
    if (b.Bin == v) return b.Name;
  return {};
}

void TZefaBinPropertyEditor::SetValue(const std::string& Value) {
  for (const TZefaBinName& b : BinNames)
    if (SameText(b.Name, Value)) return SetOrdValue(b.Bin);
}

void TZefaBinPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  for (const TZefaBinName& b : BinNames) Strings->Add(b.Name);
}

// ---- Security -------------------------------------------------------------------

namespace {

// Picks the security objects out of the project's data objects by their class. SetValue and
// GetValues both use this list, so a name offered is also one that can be entered.
std::vector<TZefaBaseSecurity*> SecurityControllers(TZefaProjectManager* Project) {
  std::vector<TZefaBaseSecurity*> list;
  if (!Project) return list;
  for (TZefaProjectItem* item : Project->DataObjects)
    if (auto* s = dynamic_cast<TZefaBaseSecurity*>(item)) list.push_back(s);
  return list;
}

}  // namespace

std::string TZefaSecurityPropertyEditor::GetValue() {
  if (InstCount() == 0) return {};
  auto* c = dynamic_cast<TComponent*>(GetObjectProp(GetInstance(0), *GetPropInfo(0)));
  return c ? c->Name() : std::string();
}

void TZefaSecurityPropertyEditor::SetValue(const std::string& Value) {
  if (InstCount() == 0) return;
  // As with pages, empty text clears the reference, the last of several equal names is taken, and
  // an unknown name brings the message and no write.
  if (Value.empty()) return SetOrdValue(0);
  TZefaBaseSecurity* found = nullptr;
  for (TZefaBaseSecurity* s : SecurityControllers(ProjectOf(Inst0(*this))))
    if (SameText(s->Name(), Value)) found = s;
  if (!found) return RefuseEntry(Value);
  SetOrdValue(PointerValue(found));
}

void TZefaSecurityPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  for (TZefaBaseSecurity* s : SecurityControllers(ProjectOf(Inst0(*this)))) Strings->Add(s->Name());
}

// ---- Calculation components -------------------------------------------------------

bool TZefaControllerPropertyEditor::IncludeComponent(TZefaComponent* Component, const TClassInfo*) {
  // Decides by the listener the component supports and not by its class, ignoring the property's
  // class. The initializer editor does the same with its own listener name.
  return Component && Component->SupportsListener("CalcNewData");
}

bool TZefaInitializerPropertyEditor::IncludeComponent(TZefaComponent* Component, const TClassInfo*) {
  return Component && Component->SupportsListener("CalcInitData");
}

bool TZefaCalcVarPropertyEditor::IncludeComponent(TZefaComponent* Component, const TClassInfo*) {
  // A calculation variable may not refer to itself; the cast also rejects null and components of
  // other classes.
  return dynamic_cast<TZefaCalcVariable*>(Component) && Component != Inst0(*this);
}

namespace {

// The names of the lists in the order the panel offers them, each list whole,
// so that a name in two lists is offered twice.
void DestinationNames(TZefaComponent* Inst, TStrings* Strings, TStringList* (*ListOf)(const TZefaProjectItem*)) {
  TZefaProjectManager* pm = ProjectOf(Inst);
  // Passes over a missing item or an item without a list, so the calls below need no checks of
  // their own.
  auto add = [&](const TZefaProjectItem* item) {
    if (!item) return;
    if (TStringList* l = ListOf(item)) Strings->AddStrings(*l);
  };
  add(pm);
  auto* page = Inst ? Inst->Page() : nullptr;
  // The report and page are added only for a component on an ordinary page. One on a global page
  // gets the project's names followed by those of the global pages, and so does one without a
  // page.
  if (page && !page->IsGlobal()) {
    add(Inst->Report());
    add(page);
  }
  // Global pages come last, so for an ordinary page the order is project, report, page, global
  // pages.
  if (pm)
    for (TZefaPage* g : pm->GlobalPages) add(g);
}

}  // namespace

void TZefaDestParamPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  // The lambda must stay without captures, because DestinationNames takes a plain function
  // pointer; it is the only difference from the PIVars editor below.
  DestinationNames(Inst0(*this), Strings, [](const TZefaProjectItem* I) { return I->Parameters(); });
}

void TZefaDestPIVarPropertyEditor::GetValues(TStrings* Strings) {
  TZefaPropertyEditor::GetValues(Strings);
  DestinationNames(Inst0(*this), Strings, [](const TZefaProjectItem* I) { return I->PIVars(); });
}

}  // namespace zefa
