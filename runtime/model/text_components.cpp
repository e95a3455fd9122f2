/*
 * Implements the standard text controls, a shareable font source, a page-number restart and a
 * section container, then publishes their properties, palette entries and help texts. Each text
 * owns a font but may borrow a master's; height, design painting and printing all ask
 * EffectiveFont, so they agree on which one counts. When printing, a text takes its string through
 * DoGetText, sets font, rotation and line top on the report, and then writes the justified line.
 * Start-up goes through InitZFCsStdUnit, which defines the properties before it queues the
 * registration that describes them.
 */
#include "runtime/model/text_components.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "runtime/classes/exceptions.h"
#include "runtime/classes/text_conversions.h"
#include "runtime/classes/tolerant_compare.h"
#include "runtime/classes/translation.h"
#include "runtime/model/data_objects.h"
#include "runtime/model/design_surface.h"
#include "runtime/model/image_components.h"
#include "runtime/model/zefa_geometry.h"
#include "runtime/output/base_report.h"
#include "runtime/output/output_enums.h"
#include "runtime/output/text/shown_text.h"

namespace zefa {

ZF_DEFINE_CLASS(TZefaFontMaster, TZefaComponent, "text_components")
ZF_DEFINE_CLASS(TZefaPageNumInit, TZefaComponent, "text_components")
ZF_DEFINE_CLASS(TZefaCustomText, TZefaControl, "text_components")
ZF_DEFINE_CLASS(TZefaText, TZefaCustomText, "text_components")
ZF_DEFINE_CLASS(TZefaSection, TZefaContainerControl, "text_components")

TProcessDataStrFunc ProcessDataStrProc;

namespace {

// Makes a new font on each call, because every font master and every text frees its own in
// beforeDestruction; a shared instance would be freed more than once. At size 10 the line height
// comes to 10 / 60, about 0.167 inch.
TZefaFont* NewReportFont() {
  auto* f = Create<TZefaFont>();
  f->SetName("Arial");
  f->SetSize(10);
  f->SetStyle(0);
  f->SetColor(0);
  return f;
}

// |size| / 60 inch: the line height of a text, 1.2 times its point size.
double TextHeightOf(const TFont& Font) { return std::abs(Font.Size()) / 60.0; }

}  // namespace

// ---- Font master -------------------------------------------------------------------

TZefaFontMaster::TZefaFontMaster(TComponent* AOwner) : TZefaComponent(AOwner), font_(NewReportFont()) {}

// The base step runs first, while font_ still exists. FreeAndNil then clears the pointer as well,
// so GetFont returns null afterwards instead of a dangling address.
void TZefaFontMaster::beforeDestruction() {
  TZefaComponent::beforeDestruction();
  FreeAndNil(font_);
}

// Copies the content and keeps the same font object, so pointers already handed out by GetFont
// stay valid and the caller keeps Value. Null, or the font itself, changes nothing in the font but
// still invalidates.
void TZefaFontMaster::SetFont(TZefaFont* Value) {
  if (Value && Value != font_) font_->Assign(Value);
  Invalidate();
}

// ---- Relative page number ------------------------------------------------------------

int32_t TZefaPageNumInit::StartValue() {
  // Without a field name the fixed number applies and no data is read.
  if (initDataField_.empty()) return initValue_;
  // The hook is a global that can still be unset, hence the test before the call.
  const std::string text = ProcessDataStrProc ? ProcessDataStrProc(this, initDataField_, initDataView_) : "";
  // Truncation goes toward zero: 12.9 starts at 12 and -3.7 at -3. Text that does not convert
  // gives 1.
  const double v = std::trunc(StrToFloatDef(NumbersOnly(text), 1));
  // The range must be checked before the cast, since converting a double that does not fit int32_t
  // is undefined. For example, 3000000000 lies above 2147483647 and yields 1. NaN would pass both
  // comparisons, so isfinite is needed too.
  if (!std::isfinite(v) || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return 1;
  return static_cast<int32_t>(v);
}

// Stores the distance between the wanted number and the absolute page. With a start value of 1 on
// page 5 the offset is 1 - 5 = -4, so page 5 counts as 1 and page 6 as 2. The subtraction is done
// in 64 bits so that it cannot overflow. Without a report the start value is not evaluated at all.
void TZefaPageNumInit::Print(TBaseReport* Report) {
  if (!Report) return;
  // The absolute page number stays; only the relative one restarts here.
  Report->PageNumOffset = static_cast<int32_t>(static_cast<int64_t>(StartValue()) - Report->CurrentPage());
}

// Swaps the data view reference when the component it points to is replaced; a null New clears it.
void TZefaPageNumInit::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaComponent::Changing(Old, New);
  // The null test on Old matters: an unset initDataView_ would otherwise equal a null Old and take
  // on New.
  if (!Old || static_cast<TZefaComponent*>(initDataView_) != Old) return;
  // The static_cast below does not check the type, so a wrong class has to be stopped here. The
  // throw leaves initDataView_ as it was.
  if (New && !dynamic_cast<TZefaBaseDataView*>(New)) throw EInvalidCast("Invalid class typecast");
  initDataView_ = static_cast<TZefaBaseDataView*>(New);
}

// ---- Text core -----------------------------------------------------------------------

TZefaCustomText::TZefaCustomText(TComponent* AOwner) : TZefaControl(AOwner), font_(NewReportFont()) {}

// Only the own font is freed. fontMirror_ is a borrowed reference and is left alone.
void TZefaCustomText::beforeDestruction() {
  TZefaControl::beforeDestruction();
  FreeAndNil(font_);
}

// Writes to the own font even while a master is set; the change then becomes visible once the
// mirror is cleared.
void TZefaCustomText::SetOwnFont(TZefaFont* Value) {
  if (Value && Value != font_) font_->Assign(Value);
  Invalidate();
}

// Leaves the own font untouched, so setting the mirror back to null brings the earlier look back.
void TZefaCustomText::SetFontMirror(TZefaFontMaster* Value) {
  fontMirror_ = Value;
  Invalidate();
}

// The one place that chooses between the two fonts. The result is borrowed: it belongs to the
// master or to this text, and callers must not free it.
TZefaFont* TZefaCustomText::EffectiveFont() const { return fontMirror_ ? fontMirror_->GetFont() : font_; }

// The event object carries the string both ways: ParamValue is loaded before Execute and read back
// after it, so a handler that leaves it alone leaves Text as it was. text_ is not written, which
// keeps the change to the caller's copy.
void TZefaCustomText::DoGetText(std::string& Text) {
  if (!onGetText_) return;
  onGetText_->ParamValue = Text;
  onGetText_->Execute();
  Text = onGetText_->ParamValue;
}

// Follows a replaced font master in the same way as the page-number restart follows its data view,
// but through SetFontMirror, so the text is also invalidated. A null New returns the text to its
// own font.
void TZefaCustomText::Changing(TZefaComponent* Old, TZefaComponent* New) {
  TZefaControl::Changing(Old, New);
  if (!Old || static_cast<TZefaComponent*>(fontMirror_) != Old) return;
  if (New && !dynamic_cast<TZefaFontMaster*>(New)) throw EInvalidCast("Invalid class typecast");
  SetFontMirror(static_cast<TZefaFontMaster*>(New));
}

// Copies one attribute of Font into the own font, or all five for Kind 0: 1 is the name, 2 the
// size, 3 bold, 4 italic, 5 underline. Other values copy nothing. Colour and strike-out are not
// touched by any Kind.
void TZefaCustomText::SetFontAttr(uint8_t Kind, TFont* Font) {
  if (!Font) return;
  // Replaces a single style bit and keeps the rest. If the own font is bold and italic and Font is
  // only underlined, Kind 3 clears bold and leaves italic set.
  auto setBit = [&](TFontStyles bit) {
    font_->SetStyle(static_cast<TFontStyles>((font_->Style() & ~bit) | (Font->Style() & bit)));
  };
  if (Kind == 0 || Kind == 1) font_->SetName(Font->Name());
  if (Kind == 0 || Kind == 2) font_->SetSize(Font->Size());
  if (Kind == 0 || Kind == 3) setBit(fsBold);
  if (Kind == 0 || Kind == 4) setBit(fsItalic);
  if (Kind == 0 || Kind == 5) setBit(fsUnderline);
  // A new size changes the height that TZefaText derives from its font.
  ResizeSelf();
}

// Returns null while the font is mirrored, so callers must test the result. Code that needs the
// own font regardless uses GetOwnFont.
TFont* TZefaCustomText::GetFont() { return fontMirror_ ? nullptr : font_; }

void TZefaCustomText::SetText(const std::string& Value) {
  if (Value == text_) return;
  text_ = Value;
  Invalidate();
}

void TZefaCustomText::SetFontJustify(TPrintJustify Value) {
  if (Value == justify_) return;
  justify_ = Value;
  Invalidate();
}

// Sets the colour of the own font only. While a master is set, GetForeColor keeps answering clNone
// and painting uses the master's colour.
void TZefaCustomText::SetForeColor(TColor Value) {
  font_->SetColor(Value);
  Invalidate();
}

TColor TZefaCustomText::GetForeColor() const { return fontMirror_ ? clNone : font_->Color(); }

void TZefaCustomText::PaintText(TCanvas& Canvas, const std::string& Stored, double Top, double Left, double Right) {
  // Tokens and code groups show as readable units, never as their bytes.
  const std::string Text = ShownText(Stored);
  const TZefaFont& f = *EffectiveFont();
  TLogFont lf;
  // A negative height asks for the character height without internal leading, which is what a
  // point size means. 12 points give 12 / 72, or 1/6 inch, before conversion to design units.
  lf.Height = -DesignHeight(std::abs(f.Size()) / 72.0);
  lf.Weight = (f.Style() & fsBold) ? 700 : 400;
  lf.Italic = (f.Style() & fsItalic) != 0;
  lf.Underline = (f.Style() & fsUnderline) != 0;
  lf.StrikeOut = (f.Style() & fsStrikeOut) != 0;
  lf.Charset = f.Charset();
  lf.FaceName = f.Name();
  // These are the Windows pitch values: 2 variable, 1 fixed, 0 default.
  lf.PitchAndFamily = f.Pitch() == fpVariable ? 2 : f.Pitch() == fpFixed ? 1 : 0;
  const HFONT font = Canvas.CreateFont(lf);
  const HFONT oldFont = Canvas.SelectFont(font);
  const TColor oldColor = Canvas.GetTextColor();
  const uint32_t oldAlign = Canvas.GetTextAlign();
  Canvas.SetTextColor(f.Color());
  // The baseline lies one descent above the bottom of the line box, so descenders stay within the
  // height GetHeight reports. At 12 points the bottom is Top + 0.2 inch. The metrics belong to the
  // selected font, so this must follow SelectFont.
  const int32_t baseline = DesignY(Top + TextHeightOf(f)) - Canvas.GetTextMetrics().Descent;
  // Blank text draws nothing, not even the brackets of a placeholder.
  if (!Text.empty()) {
    Canvas.SetBkMode(TRANSPARENT_MODE);
    const int32_t x1 = DesignX(Left), x2 = DesignX(Right);
    auto out = [&](uint32_t align, int32_t x, const std::string& s) {
      Canvas.SetTextAlign(TA_BASELINE | align);
      Canvas.TextOut(x, baseline, s);
    };
    if (!placeholder_) {
      if (justify_ == pjCenter)
        out(TA_CENTER, (x1 + x2) / 2, Text);
      else if (justify_ == pjRight)
        out(TA_RIGHT, x2, Text);
      else
        out(TA_LEFT, x1, Text);
    } else if (justify_ == pjCenter) {
      // Both brackets are drawn apart from the text, so they sit at the edges without shifting its
      // centre.
      out(TA_CENTER, (x1 + x2) / 2, Text);
      out(TA_LEFT, x1, "[");
      out(TA_RIGHT, x2, "]");
    } else if (justify_ == pjRight) {
      // The bracket on the aligned side is part of the string and stays next to the text; the
      // opposite one is placed at the far edge. Left alignment mirrors this.
      out(TA_RIGHT, x2, Text + "]");
      out(TA_LEFT, x1, "[");
    } else {
      out(TA_LEFT, x1, "[" + Text);
      out(TA_RIGHT, x2, "]");
    }
  }
  Canvas.SetTextAlign(oldAlign);
  Canvas.SetTextColor(oldColor);
  // The old font goes back in first, because a font must not be deleted while it is selected into
  // a canvas.
  Canvas.SelectFont(oldFont);
  Canvas.DeleteFont(font);
}

// ---- Text -----------------------------------------------------------------------------

TZefaText::TZefaText(TComponent* AOwner) : TZefaCustomText(AOwner) { SetWidth(1.0); }

// Worked out on every call, so a new size in the master's font counts at once, without this text
// being told.
double TZefaText::GetHeight() const { return TextHeightOf(*EffectiveFont()); }

// OnGetText runs on a local copy before truncation, so a replaced string is cut to the width as
// well. Truncation in turn waits for the font, since how much fits depends on it.
void TZefaText::Print(TBaseReport* Report) {
  if (!IsPrintable()) return;
  std::string text = GetText();
  DoGetText(text);
  // AssignFont leaves the rotation at 0 and has announced the new font;
  // only another rotation needs a second announcement.
  Report->AssignFont(*EffectiveFont());
  // Whole turns such as 360 or -360 leave a remainder of 0 and are skipped. Other angles are
  // passed on unreduced: 450 goes out as 450.
  if (rotation_ % 360 != 0) Report->SetFontRotation(rotation_);
  Report->SetLineTop(PageTop());
  if (truncate_) text = Report->TruncateText(text, Width());
  Report->PrintJustify(text, GetFontJustify(), PageLeft(), 0, Width());
}

// Makes pips at the middle of the left and right edges only, as the height follows from the font.
// With the top at 1.0 and a 12 point font, y is 1.0 + 0.2 / 2 = 1.1. Nothing happens without a
// page or a designer.
void TZefaText::CreatePips() {
  TZefaDesigner* d = PageComponent() ? PageComponent()->PageDesigner() : nullptr;
  if (!d) return;
  const double y = PageTop() + GetHeight() / 2;
  d->CreatePip(3, this, -9, PageLeft(), y);
  d->CreatePip(4, this, -9, PageLeft() + Width(), y);
}

// Pip numbers and positions must match those in CreatePips, or the wrong handle moves.
void TZefaText::MovePips() {
  TZefaDesigner* d = PageComponent() ? PageComponent()->PageDesigner() : nullptr;
  if (!d) return;
  const double y = PageTop() + GetHeight() / 2;
  d->MovePip(3, this, PageLeft(), y);
  d->MovePip(4, this, PageLeft() + Width(), y);
}

// Paints GetText directly and does not run OnGetText, so handlers take effect in printing only.
// The token from BeginDesignClip has to go back to EndDesignClip after the last drawing call.
void TZefaText::PaintDesignFront(TCanvas& Canvas) {
  const int token = BeginDesignClip(Canvas, *this);
  if (CurrentDesigner && CurrentDesigner->IsSelected(this)) {
    Canvas.Pen().SetColor(clSilver);
    Canvas.Pen().SetStyle(psSolid);
    Canvas.Pen().SetWidth(1);
    Canvas.Brush().SetStyle(bsClear);
    Canvas.Rectangle(DesignX(PageLeft()), DesignY(PageTop()), DesignX(PageRight()), DesignY(PageBottom()));
  }
  PaintText(Canvas, GetText(), PageTop(), PageLeft(), PageRight());
  EndDesignClip(Canvas, token);
}

// ---- Section --------------------------------------------------------------------------

TZefaSection::TZefaSection(TComponent* AOwner) : TZefaContainerControl(AOwner) {
  SetAcceptsChildren(true);
  SetWidth(3.0);
  SetHeight(3.0);
}

void TZefaSection::PrintAll(TBaseReport* Report) {
  if (!IsPrintable()) return;
  if (wasteFit_ && Report) {
    const double left = Report->GetLeftWaste() + 0.01;
    const double top = Report->GetTopWaste() + 0.01;
    const double right = Report->GetPageWidth() - (Report->GetRightWaste() + 0.01);
    const double bottom = Report->GetPageHeight() - (Report->GetBottomWaste() + 0.01);
    // Tolerant comparison keeps mere rounding differences from triggering a resize. The max and
    // min only move edges inward, so an edge already inside its limit stays put.
    if (FLT(GetLeft(), left) || FLT(GetTop(), top) || FGT(GetRight(), right) || FGT(GetBottom(), bottom))
      SetBoundsRect(TZefaRect{std::max(GetLeft(), left), std::max(GetTop(), top), std::min(GetRight(), right),
                              std::min(GetBottom(), bottom)});
  }
  TZefaContainerControl::PrintAll(Report);
}

// Draws the dotted frame whether or not the section is selected, unlike the outline of a text.
void TZefaSection::PaintDesignFront(TCanvas& Canvas) {
  Canvas.Pen().SetColor(clGray);
  Canvas.Pen().SetStyle(psDot);
  Canvas.Pen().SetWidth(1);
  Canvas.Brush().SetStyle(bsClear);
  Canvas.Rectangle(DesignX(PageLeft()), DesignY(PageTop()), DesignX(PageRight()), DesignY(PageBottom()));
}

TZefaText* CreateTextControl(TComponent* Owner, const std::string& FieldFullName) {
  auto* t = Create<TZefaText>(Owner);
  t->SetText(FieldFullName);
  return t;
}

// ---- Properties and registration ----------------------------------------------------------

void DefineTextComponentProps() {
  auto& fm = const_cast<TClassInfo&>(TZefaFontMaster::StaticClass());
  // Guards the whole function, though it looks at one class: a font master that already has
  // properties means an earlier call ran, and going on would add every property twice. The font
  // master therefore has to be filled first.
  if (!fm.OwnProps().empty()) return;
  const TTypeInfo* font = TZefaFont::StaticClass().TypeInfo();
  fm.AddProp(MakeProp<&TZefaFontMaster::GetFont, &TZefaFontMaster::SetFont>("Font", font));

  auto& pn = const_cast<TClassInfo&>(TZefaPageNumInit::StaticClass());
  // The default repeats the initialiser of initValue_; change the two together. The same goes for
  // the other defaults below.
  pn.AddProp(MakeProp<&TZefaPageNumInit::GetInitValue, &TZefaPageNumInit::SetInitValue>("InitValue",
                                                                                         TypeInfoInteger()))
      .Default = 1;
  pn.AddProp(MakeProp<&TZefaPageNumInit::GetInitDataView, &TZefaPageNumInit::SetInitDataView>(
                 "InitDataView", TZefaBaseDataView::StaticClass().TypeInfo()))
      .Default = 0;
  pn.AddProp(MakeProp<&TZefaPageNumInit::GetInitDataField, &TZefaPageNumInit::SetInitDataField>(
      "InitDataField", TypeInfoZefaFieldName()));

  // No property is added to TZefaCustomText itself; its accessors are published on TZefaText
  // below.
  TZefaCustomText::StaticClass();
  auto& tx = const_cast<TClassInfo&>(TZefaText::StaticClass());
  tx.AddProp(MakeProp<&TZefaCustomText::GetColorProp, &TZefaCustomText::SetColorProp>("Color", TypeInfoColor()))
      .Default = 0;
  // Uses GetOwnFont because GetFont answers null while the font is mirrored.
  tx.AddProp(MakeProp<&TZefaCustomText::GetOwnFont, &TZefaCustomText::SetOwnFont>("Font", font));
  tx.AddProp(MakeProp<&TZefaCustomText::GetJustifyProp, &TZefaCustomText::SetJustifyProp>("FontJustify",
                                                                                          TypeInfoPrintJustify()));
  tx.AddProp(MakeProp<&TZefaCustomText::GetFontMirror, &TZefaCustomText::SetFontMirror>(
      "FontMirror", TZefaFontMaster::StaticClass().TypeInfo()));
  tx.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits()));
  tx.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
  // Height is left out for a text because it is computed from the font; the section below does
  // publish it.
  tx.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));
  tx.AddProp(MakeProp<&TZefaText::GetRotation, &TZefaText::SetRotation>("Rotation", TypeInfoInteger())).Default = 0;
  tx.AddProp(MakeProp<&TZefaCustomText::GetTextProp, &TZefaCustomText::SetTextProp>("Text", TypeInfoString()));
  tx.AddProp(MakeProp<&TZefaText::GetTruncate, &TZefaText::SetTruncate>("Truncate", TypeInfoBoolean())).Default = 0;
  tx.AddProp(MakeProp<&TZefaCustomText::GetOnGetText, &TZefaCustomText::SetOnGetText>(
      "OnGetText", TZefaStringEvent::StaticClass().TypeInfo()));

  auto& sc = const_cast<TClassInfo&>(TZefaSection::StaticClass());
  sc.AddProp(MakeProp<&TZefaControl::GetLeft, &TZefaControl::SetLeft>("Left", TypeInfoZefaUnits()));
  sc.AddProp(MakeProp<&TZefaControl::GetTop, &TZefaControl::SetTop>("Top", TypeInfoZefaUnits()));
  sc.AddProp(MakeProp<&TZefaControl::GetWidth, &TZefaControl::SetWidth>("Width", TypeInfoZefaUnits()));
  sc.AddProp(MakeProp<&TZefaControl::GetHeight, &TZefaControl::SetHeight>("Height", TypeInfoZefaUnits()));
  sc.AddProp(MakeProp<&TZefaSection::GetWasteFit, &TZefaSection::SetWasteFit>("WasteFit", TypeInfoBoolean()))
      .Default = 0;
}

namespace {

// The unit's seven classes in palette order.
const char* const kStandardClasses[] = {"TZefaText",     "TZefaMemo",       "TZefaSection",    "TZefaBitmap",
                                        "TZefaMetaFile", "TZefaFontMaster", "TZefaPageNumInit"};

// Property names by user level, separated by semicolons. Class is a name that gets looked up at
// registration, so a misspelt one is skipped without an error.
struct Levels {
  const char* Class;
  const char* Beginner;
  const char* Intermediate;
};
const Levels kLevels[] = {
    {"TZefaFontMaster", "Font", ""},
    {"TZefaPageNumInit", "InitValue", "InitDataField;InitDataView"},
    {"TZefaCustomText", "Color;Font;FontJustify;Text", "FontMirror"},
    {"TZefaText", "", "Truncate"},
    {"TZefaSection", "", ""},
    {"TZefaBitmap", "Image", "DataField;DataView;MatchSide"},
    {"TZefaMetaFile", "Image", "DataField;DataView;MatchSide"},
    {"TZefaMemo", "", "ExpandParent;MailMergeItems"},
};

// Help text for one property of one class. Text goes through Trans at registration, so a change to
// the wording changes what is looked up there.
struct Desc {
  const char* Class;
  const char* Prop;
  const char* Text;
};
// In the OnGetText entry a '|' sets the handler's parameter apart from the description.
const Desc kDescs[] = {
    {"TZefaFontMaster", "Font",
     "Defines the font name, style and size of any text components that have this component defined in their "
     "FontMirror property."},
    {"TZefaPageNumInit", "InitValue",
     "Defines the value that the relative page number will start from when this component is printed. Only the "
     "RelativePage report variable (not CurrentPage) will reflect the new page number."},
    {"TZefaPageNumInit", "InitDataView", "Defines the default dataview for the InitDataField property."},
    {"TZefaPageNumInit", "InitDataField",
     "Defines the value that the relative page number will start from when this component is printed. If the text "
     "cannot be converted to a valid integer, a default value of 1 will be used."},
    {"TZefaCustomText", "FontJustify",
     "Defines the justification of the text within the designed area. This property can also be modified with the "
     "Font Editor toolbar."},
    {"TZefaCustomText", "FontMirror",
     "Defines the FontMaster component that will control the font attributes of this component. When a FontMirror "
     "is assigned, the Font Editor toolbar will not be active."},
    {"TZefaCustomText", "Color",
     "Defines the color of the text to be printed. This property can also be modified with the Color Palette "
     "toolbar."},
    {"TZefaCustomText", "Font",
     "Defines the font name, style and size of the text to be printed. This property can also be modified with "
     "the Font Editor toolbar."},
    {"TZefaCustomText", "OnGetText",
     "The OnGetText event allows you to change the text that is going to be printed.  Initially, the Value "
     "parameter will contain the default text that will be printed.  You can assign a new value if necessary "
     "(note: do not modify Self.Text).|Value: string - The text value that will be printed."},
    {"TZefaText", "Rotation",
     "Defines the rotation, in degrees, of the text to be printed.  Valid valid are whole numbers between 0 and "
     "359."},
    {"TZefaText", "Text", "The text that will be printed."},
    {"TZefaText", "Truncate",
     "Determines whether the text is truncated or printed completely, regardless of the designed width."},
    {"TZefaSection", "WasteFit",
     "Determines whether the section will adjust it's size so that it fits within the waste area of the "
     "destination printer.  A value of true will resize the section so that it completely fits on the current "
     "page.  Set the Anchor property for child controls so that they will adjust to changes in the size of the "
     "section."},
    // Pictures and memos.
    {"TZefaBaseImage", "MatchSide",
     "Defines how the image is sized. msWidth or msHeight will match the designed width or height and adjust the "
     "opposite side to keep the image proportional.  msBoth will match the designed width and height and is "
     "normally non-proportional.  msInside will size the image proportionally within the designed width and "
     "height."},
    {"TZefaBaseImage", "FileLink",
     "Defines a filename that will be used to load the image from. This can be useful for keeping large images "
     "outside the report project or allowing easy replacement of images such as company logos."},
    {"TZefaBaseImage", "DataField",
     "Defines the field where the image data is stored. If the field contains string information, it will be "
     "assumed to be a filename reference similar to the FileLink property."},
    {"TZefaBaseImage", "DataView", "Defines the default dataview for the DataField property."},
    {"TZefaBitmap", "Image",
     "Stores a bitmap to print. Other options for printing bitmaps are available in the FileLink and DataField "
     "properties."},
    {"TZefaMetaFile", "Image",
     "Stores a metafile to print. Other options for printing bitmaps are available in the FileLink and DataField "
     "properties."},
    {"TZefaMemo", "ExpandParent",
     "Determines whether the memo will expand the parent height to allow enough room to print the entire memo "
     "contents."},
    {"TZefaMemo", "MailMergeItems",
     "Through the Mail Merge Editor, defines search tokens and replacement text that will be used to modify the "
     "memo each time it is printed.  Useful for inserting data fields or project parameters inside memos at user "
     "defined positions."},
    {"TZefaMemo", "Text", "Defines the memo text that will be printed."},
    {"TZefaMemo", "Truncate",
     "Determines whether the memo will be truncated or continue on the next page if it does not completly print "
     "the first time."},
};

}  // namespace

// Looks the names up at call time and keeps their order. A class that is not registered is left
// out, so the list can be shorter than the table.
TZefaClassList StandardComponentClasses() {
  TZefaClassList list;
  for (const char* n : kStandardClasses)
    if (const TClassInfo* c = FindClassInfo(n)) list.push_back(c);
  return list;
}

void StandardComponentsRegister() {
  // A data field dropped on a page becomes a text showing the field's name.
  CreateTextControlProc = [](TZefaComponent* Page, TZefaComponent* Item) -> TZefaControl* {
    // Stays blank when there is no item or its class has no FullName property; the text control is
    // created all the same. Going through the property table lets any class with that property
    // supply a caption.
    std::string caption;
    if (Item)
      if (const TPropInfo* p = Item->ClassType().FindProp("FullName")) caption = GetStrProp(Item, *p);
    return CreateTextControl(Page, caption);
  };
  // The first argument is the fixed key that RegisterZefaComponents refers to below; only the
  // second, the caption, is translated.
  RegisterZefaGroup("Standard", Trans("Standard"));
  const TZefaClassList classes = StandardComponentClasses();
  RegisterZefaComponents("Standard", classes);
  RegisterZefaModuleClasses("ZFCsStd", classes);
  for (const Levels& l : kLevels)
    if (const TClassInfo* c = FindClassInfo(l.Class)) RegisterZefaProperties(c, l.Beginner, l.Intermediate, "", "");
  for (const Desc& d : kDescs)
    if (const TClassInfo* c = FindClassInfo(d.Class)) SetPropDesc(c, d.Prop, Trans(d.Text));
}

// Properties are defined immediately, while registration is only queued, so they are in place when
// StandardComponentsRegister attaches levels and descriptions. The image properties are included
// because the same tables cover bitmaps and metafiles.
void InitZFCsStdUnit() {
  DefineTextComponentProps();
  DefineImageComponentProps();
  RegisterProc("ZFCL", StandardComponentsRegister);
}

}  // namespace zefa
