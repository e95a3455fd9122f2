// The translation hook: every text the system shows or raises passes through
// `Trans`, and `FormTrans` translates the texts of a form's components.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zefa {

using TTransFunc = std::string (*)(const std::string&);
// Returns its text unchanged: what `Trans` holds until a translation is installed.
std::string DefaultTrans(const std::string& Text);
// The translation hook: every text the system shows or raises passes through
// it. Whatever is installed must answer every text (empty ones too) and never throw.
extern TTransFunc TransHook;
inline std::string Trans(const std::string& Text) { return TransHook(Text); }
// The Windows character set in which translated texts are shown.
extern uint8_t TransCharset;

// Items of a form as `FormTrans` sees them: its direct components, each with
// the four properties it may have.
class ITranslatable {
 public:
  virtual ~ITranslatable() = default;
  virtual bool HasFont() const { return false; }  // a `Font` of exactly the font class
  virtual void SetFontCharset(uint8_t) {}
  virtual bool HasCaption() const { return false; }
  virtual std::string Caption() const { return {}; }
  virtual void SetCaption(const std::string&) {}
  virtual bool HasHint() const { return false; }
  virtual std::string Hint() const { return {}; }
  virtual void SetHint(const std::string&) {}
  virtual bool HasItems() const { return false; }  // `Items` of exactly the string-list class
  virtual std::vector<std::string> Items() const { return {}; }
  virtual void SetItems(const std::vector<std::string>&) {}
};

class ITranslatableForm {
 public:
  virtual ~ITranslatableForm() = default;
  virtual void SetFontCharset(uint8_t Charset) = 0;
  // The form's own components in the order of its component list (not
  // descending into components that own components of their own).
  virtual std::vector<ITranslatable*> Components() = 0;
};

void FormTrans(ITranslatableForm& Form);

}  // namespace zefa
