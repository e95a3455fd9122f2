/*
 * Gives the designer its shared helpers: switching control trees on or off, merging menus, showing
 * a message the user can silence, and remembering where tool windows stood. Dialogs and windows
 * share one settings key: a dialog's answer is a value directly under it, a window's bounds sit in
 * a subkey named after the window. A message is wrapped, measured through the installed dialog
 * service, used to size the form, and only then shown. That service is the one piece of state kept
 * here between calls.
 */
#include "runtime/model/designer_support.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "platform/font_service.h"
#include "platform/settings_store.h"
#include "runtime/classes/text_utils.h"
#include "runtime/classes/translation.h"

namespace zefa {

// Children take the state passed in whatever they had before, so a child disabled on its own comes
// back enabled. Null entries are skipped.
void EnableControls(bool Enabled, const std::vector<IZefaEnableControl*>& Controls) {
  for (IZefaEnableControl* c : Controls) {
    if (!c) continue;
    c->SetEnabled(Enabled);
    if (c->IsWindowed()) EnableControls(Enabled, c->ChildControls());
  }
}

TZefaMenuItem* TZefaMenuItem::Add(std::string ACaption, uint8_t AGroupIndex) {
  auto item = std::make_unique<TZefaMenuItem>();
  item->Caption = std::move(ACaption);
  item->GroupIndex = AGroupIndex;
  Items.push_back(std::move(item));
  // The item lives on the heap, so this pointer survives growth of Items; it dies with the item,
  // for instance when a merge drops it.
  return Items.back().get();
}

// Takes Source's items from the front, so items of group 0 keep their order. With target groups 1
// and 3, an item of group 2 goes before the 3, while one of group 5 finds no place.
void MergeItems(TZefaMenuItem& Target, TZefaMenuItem& Source) {
  while (!Source.Items.empty()) {
    std::unique_ptr<TZefaMenuItem> c = std::move(Source.Items.front());
    Source.Items.erase(Source.Items.begin());
    if (c->GroupIndex == 0) {
      Target.Items.push_back(std::move(c));
      continue;
    }
    const std::size_t count = Target.Items.size();
    for (std::size_t k = 0; k < count; ++k) {
      TZefaMenuItem& t = *Target.Items[k];
      if (t.GroupIndex > c->GroupIndex) {
        Target.Items.insert(Target.Items.begin() + static_cast<std::ptrdiff_t>(k), std::move(c));
        // Leaving at once matters: c has been moved from and the insertion may have invalidated t.
        break;
      }
      if (t.GroupIndex == c->GroupIndex) {
        if (t.Caption == c->Caption) {
          // Only the children move over; c itself, with its Tag and images, is destroyed at the
          // end of this pass.
          MergeItems(t, *c);
          break;
        }
        if (t.Caption.compare(c->Caption) > 0) {
          Target.Items.insert(Target.Items.begin() + static_cast<std::ptrdiff_t>(k), std::move(c));
          break;
        }
      }
    }
    // An item that found no place (still held by c) is dropped here.
  }
}

namespace {
void GiveImages(TZefaMenuItem& item, const void* images) {
  for (auto& c : item.Items) {
    // An item's own images are kept, but its descendants are still visited and receive the menu's
    // images, not the item's.
    if (!c->SubMenuImages) c->SubMenuImages = images;
    GiveImages(*c, images);
  }
}
}  // namespace

void MergeMainMenu(TZefaMenu& MainMenu, TZefaMenu& Menu) {
  // Must come before the merge, which empties Menu and mixes its items with those of the main
  // menu.
  if (Menu.Images) GiveImages(Menu.Items, Menu.Images);
  MergeItems(MainMenu.Items, Menu.Items);
}

// ---- Optional dialog ------------------------------------------------------------------------

namespace {

class DefaultOptionalDialogService : public IOptionalDialogService {
 public:
  void ShowModal(void*, TOptionalDialog&) override {}
};

std::unique_ptr<IOptionalDialogService>& CurrentDialogService() {
  static std::unique_ptr<IOptionalDialogService> s = std::make_unique<DefaultOptionalDialogService>();
  return s;
}

// 8-point Arial at 96 dpi: an em of 11 pixels.
constexpr double kDialogFontEm = 11.0;

}  // namespace

int IOptionalDialogService::TextWidth(const std::string& Line) {
  platform::FontRequest font{"Arial"};
  double w = 0;
  for (std::size_t i = 0; i < Line.size(); i += CharLen(Line, i))
    w += platform::CharAdvance(font, CharAt(Line, i), kDialogFontEm);
  // Rounds once for the whole line, so fractions of single advances don't add up to an error.
  return static_cast<int>(std::lrint(w));
}

int IOptionalDialogService::TextHeight() {
  platform::FaceMetrics m = platform::FaceMetricsAt(platform::FontRequest{"Arial"}, kDialogFontEm);
  return static_cast<int>(std::lrint(m.ascent + m.descent));
}

IOptionalDialogService& OptionalDialogService() { return *CurrentDialogService(); }

std::unique_ptr<IOptionalDialogService> InstallOptionalDialogService(
    std::unique_ptr<IOptionalDialogService> s) {
  auto& cur = CurrentDialogService();
  std::unique_ptr<IOptionalDialogService> old = std::move(cur);
  // The slot is refilled even for null, so OptionalDialogService can always dereference it.
  // References taken earlier stay valid only while the caller keeps the returned service.
  cur = s ? std::move(s) : std::make_unique<DefaultOptionalDialogService>();
  return old;
}

std::string WrapOptionalMessage(std::string Message) {
  constexpr std::size_t kWidth = 80;
  // Byte offsets of the characters: positions below are 1-based characters.
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < Message.size(); i += CharLen(Message, i)) at.push_back(i);
  const std::size_t len = at.size();
  if (len <= kWidth) return Message;
  std::size_t p = 1;
  for (;;) {
    std::size_t from = p;
    p += kWidth;
    if (p >= len) break;
    // Searches backwards from the 81st character for a blank. With 100 characters and the last
    // suitable blank at 78, q stops at 78, the first line gets 77 characters, and the next step
    // passes the end.
    std::size_t q = p;
    while (q > 2 && q > from && Message[at[q - 1]] != ' ') --q;
    if (q > from && Message[at[q - 1]] == ' ') {
      // Replaces one byte with one byte, so the offsets in at stay correct.
      Message[at[q - 1]] = '\r';
      p = q;
    }
    // Otherwise the stretch holds no blank: it stays unbroken and the next
    // step starts after it.
  }
  return Message;
}

namespace {

// Lines end at CR or LF; a run of them counts max(#CR, #LF) breaks.
void MeasureLines(const std::string& text, IOptionalDialogService& svc, int& lines, int& longest) {
  lines = 1;
  longest = 0;
  std::size_t i = 0, start = 0;
  auto endLine = [&](std::size_t end) {
    longest = std::max(longest, svc.TextWidth(text.substr(start, end - start)));
  };
  while (i < text.size()) {
    if (text[i] != '\r' && text[i] != '\n') {
      ++i;
      continue;
    }
    endLine(i);
    int cr = 0, lf = 0;
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) (text[i++] == '\r' ? cr : lf)++;
    // CR LF gives one of each and counts as one break, while two CRs count as two and so keep an
    // empty line.
    lines += std::max(cr, lf);
    start = i;
  }
  endLine(text.size());
}

std::string DialogsKey() { return kZefaDialogsKey; }

}  // namespace

bool ShowOptionalDialog(void* Owner, const std::string& Caption, const std::string& Message,
                        const std::string& ValueName) {
  TOptionalDialog dlg;
  dlg.FormCaption = Caption.empty() ? Trans("Message Dialog") : Caption;
  dlg.CheckCaption = Trans("Show this Message Next Time");
  dlg.ButtonCaption = Trans("&OK");
  // The inner panel is the form less 22 each way; the label fills it above
  // the 35-pixel button strip.
  dlg.LabelWidth = dlg.Width - 22;
  dlg.LabelHeight = dlg.Height - 22 - 35;

  platform::SettingsStore& store = platform::Settings();
  const std::string key = DialogsKey();
  if (!store.Available()) return false;
  std::optional<std::string> stored = store.ReadString(key, ValueName);
  if (!stored) {
    // The first showing records the message as on, so the value exists even if the user changes
    // nothing.
    store.WriteString(key, ValueName, "1");
    store.Save();
    stored = std::string("1");
  }
  // Any stored text other than "1" counts as turned off.
  dlg.Checked = *stored == "1";
  if (!dlg.Checked) return false;

  IOptionalDialogService& svc = OptionalDialogService();
  dlg.Message = WrapOptionalMessage(Message);
  MeasureLines(dlg.Message, svc, dlg.LineCount, dlg.LongestLineWidth);
  dlg.LineHeight = svc.TextHeight();
  if (dlg.LongestLineWidth > dlg.LabelWidth) dlg.Width += dlg.LongestLineWidth - dlg.LabelWidth;
  // Adds the text height to the space around the label, 121 - 64 = 57 by default: ten lines of 14
  // pixels give 197. Short messages keep the default height.
  dlg.Height = std::max(dlg.Height, dlg.LineHeight * dlg.LineCount + dlg.Height - dlg.LabelHeight);
  // Needs the final width, so it follows the widening above.
  dlg.ButtonLeft = dlg.Width - 105;

  const bool before = dlg.Checked;
  svc.ShowModal(Owner, dlg);
  if (dlg.Checked != before && store.Available()) {
    store.WriteString(key, ValueName, dlg.Checked ? "1" : "0");
    store.Save();
  }
  return dlg.Checked;
}

// ---- Tool-window placement --------------------------------------------------------------------

namespace {

bool Sizeable(TZefaFormBorderStyle b) { return b == TZefaFormBorderStyle::bsSizeable || b == TZefaFormBorderStyle::bsSizeToolWin; }

// The stored number, or nullopt when missing or not a 32-bit decimal number.
std::optional<int> StoredInt(platform::SettingsStore& store, const std::string& key, const char* name) {
  std::optional<std::string> s = store.ReadString(key, name);
  if (!s) return std::nullopt;
  std::string t = Trim(*s);
  int v = 0;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  // from_chars does not accept a leading plus sign.
  if (b != e && *b == '+') ++b;
  auto r = std::from_chars(b, e, v);
  // The whole trimmed text must be a number: "42" passes, while "42px", an empty text or a value
  // beyond int gives nullopt.
  if (r.ec != std::errc() || r.ptr != e || b == e) return std::nullopt;
  return v;
}

}  // namespace

void PrepareToolWin(IZefaToolWindow& Form) {
  bool stored = platform::Settings().KeyExists(DialogsKey() + Form.Name());
  // A window with stored settings must not be centred, or the place RestoreToolWin gives it could
  // be lost.
  Form.SetPosition(stored ? TZefaFormPosition::poDesigned : TZefaFormPosition::poScreenCenter);
}

void SaveToolWin(IZefaToolWindow& Form) {
  platform::SettingsStore& store = platform::Settings();
  const std::string key = DialogsKey() + Form.Name();
  store.WriteString(key, "Left", std::to_string(Form.Left()));
  store.WriteString(key, "Top", std::to_string(Form.Top()));
  // The size is stored only for borders the user can resize; other windows keep their designed
  // size.
  if (Sizeable(Form.BorderStyle())) {
    store.WriteString(key, "Height", std::to_string(Form.Height()));
    store.WriteString(key, "Width", std::to_string(Form.Width()));
  }
  store.Save();
}

void RestoreToolWin(IZefaToolWindow& Form) {
  platform::SettingsStore& store = platform::Settings();
  const std::string key = DialogsKey() + Form.Name();
  if (!store.KeyExists(key)) return;
  // Size comes before place, because the limits for Left and Top use the window's current width
  // and height.
  if (Sizeable(Form.BorderStyle())) {
    if (auto v = StoredInt(store, key, "Width")) Form.SetWidth(std::clamp(*v, 1, std::max(1, Form.ScreenWidth())));
    if (auto v = StoredInt(store, key, "Height")) Form.SetHeight(std::clamp(*v, 1, std::max(1, Form.ScreenHeight())));
  }
  // Whole on the screen, title bar included: a place stored on a larger
  // screen, or half off it, comes back inside.
  if (auto v = StoredInt(store, key, "Left")) Form.SetLeft(std::clamp(*v, 0, std::max(0, Form.ScreenWidth() - Form.Width())));
  // On a screen 1080 high, a window 300 high with a stored Top of 1000 lands at 780. The inner max
  // keeps the upper limit from falling below 0, which std::clamp does not allow, so a window
  // taller than the screen starts at 0.
  if (auto v = StoredInt(store, key, "Top")) Form.SetTop(std::clamp(*v, 0, std::max(0, Form.ScreenHeight() - Form.Height())));
}

}  // namespace zefa
