/*
 * Passes a form's captions, hints and item lines through the process-wide hook and gives its fonts
 * the process-wide character set, both of which must be installed beforehand.
 */
#include "runtime/classes/translation.h"

namespace zefa {

std::string DefaultTrans(const std::string& Text) { return Text; }
TTransFunc TransHook = DefaultTrans;
uint8_t TransCharset = 0;

void FormTrans(ITranslatableForm& Form) {
  Form.SetFontCharset(TransCharset);
  // The default hook changes no text, so the components are left alone; only the form's own
  // character set has been applied by now.
  if (TransHook == DefaultTrans) return;
  for (ITranslatable* c : Form.Components()) {
    if (!c) continue;
    if (c->HasFont()) c->SetFontCharset(TransCharset);
    if (c->HasCaption()) {
      const std::string v = c->Caption();
      if (!v.empty()) {
        const std::string t = Trans(v);
        if (t != v) c->SetCaption(t);
      }
    }
    if (c->HasHint()) {
      const std::string v = c->Hint();
      if (!v.empty()) {
        const std::string t = Trans(v);
        if (t != v) c->SetHint(t);
      }
    }
    if (c->HasItems()) {
      std::vector<std::string> items = c->Items();
      // Unlike captions and hints, empty lines reach the hook too.
      for (auto& line : items) line = Trans(line);
      c->SetItems(items);
    }
  }
}

// A new start of the units drops whatever translation the last run installed.
void InitTranslationUnit() {
  TransHook = DefaultTrans;
  TransCharset = 0;
}

}  // namespace zefa
